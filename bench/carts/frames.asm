; The benchmark cartridges' common body. The build assembles it three times,
; each after the lines "MOBS EQU n" (0 or 8 moving objects) and "CARDS EQU c"
; (1: every background card rewritten every frame):
;
;   idle   MOBS 0, CARDS 0: a still screen of text; the frame routine only
;          returns, so the frame costs what the machine costs with nothing
;          happening
;   mobs   MOBS 8, CARDS 0: eight visible, interacting objects of 16 x 16
;          pixels (double width, 16 rows of two half-lines) that move every
;          frame over the same text, their collision registers cleared every
;          frame so that collisions are worked out again
;   busy   MOBS 8, CARDS 1: the same, and all 240 cards take a different
;          card and colour every frame
;
; The cartridge follows the free boot ROM's header: the start routine fills
; the screen and idles, the frame routine runs inside every interrupt.

BACKTAB     EQU $200
GRAM        EQU $3800
STIC_MOB_X  EQU $00
STIC_MOB_Y  EQU $08
STIC_MOB_A  EQU $10
STIC_COLL   EQU $18

; scratch RAM (8 bits each)
INITED      EQU $100            ; GRAM loaded
FRAME_NO    EQU $101            ; frames counted, modulo 256
OBJS        EQU $120            ; per object: x, y, dx, dy (to $13F)

            ORG $5000
            DECLE   $5649, main, frame

main:       CLRR    R0
            MVO     R0, INITED
            MVO     R0, FRAME_NO
            MVII    #line1, R4
            MVII    #BACKTAB+24, R1     ; row 1, column 4
            MVII    #7, R3              ; white
            JSR     R5, print
            MVII    #line2, R4
            MVII    #BACKTAB+103, R1    ; row 5, column 3
            MVII    #6, R3              ; yellow
            JSR     R5, print
            MVII    #line3, R4
            MVII    #BACKTAB+182, R1    ; row 9, column 2
            MVII    #5, R3              ; green
            JSR     R5, print

            MVII    #OBJS, R4
            MVII    #objs_init, R5
            MVII    #32, R1
obj_init:   MVI@    R5, R0
            MVO@    R0, R4
            DECR    R1
            BNEQ    obj_init
idle:       B       idle

; ---- once per frame, inside the interrupt; returns through R5 ----
; The objects' registers are written first, while the STIC's register
; window is open; their next positions and the cards follow.
frame:      PSHR    R5
            MVI     INITED, R0
            TSTR    R0
            BNEQ    frame_run
            JSR     R5, load_gram
            MVII    #1, R0
            MVO     R0, INITED
frame_run:  MVII    #MOBS, R0
            TSTR    R0
            BEQ     no_mobs
            JSR     R5, program
            JSR     R5, step
no_mobs:    MVII    #CARDS, R0
            TSTR    R0
            BEQ     frame_done
            JSR     R5, cards
frame_done: PULR    R7

; Each object from its state: visible, interacting and double width, 16 rows
; of two half-lines from GRAM cards 0 and 1, colour 1 + its number. Then
; every collision register is cleared.
program:    MVII    #OBJS, R4
            CLRR    R3                  ; object number = its X register
prog_loop:  MVI@    R4, R0              ; x
            ADDI    #$0700, R0
            MVO@    R0, R3
            MVI@    R4, R0              ; y
            ADDI    #$0180, R0
            MOVR    R3, R2
            ADDI    #STIC_MOB_Y, R2
            MVO@    R0, R2
            ADDI    #STIC_MOB_A-STIC_MOB_Y, R2
            MOVR    R3, R0
            INCR    R0
            ADDI    #$0800, R0
            MVO@    R0, R2
            ADDI    #2, R4              ; past dx, dy
            INCR    R3
            CMPI    #MOBS, R3
            BNEQ    prog_loop
            CLRR    R0
            MVII    #STIC_COLL, R2
            MVII    #8, R1
coll_loop:  MVO@    R0, R2
            INCR    R2
            DECR    R1
            BNEQ    coll_loop
            JR      R5

; Moves every object by its dx, dy (1 or 255), bouncing off x 8 and 151,
; y 8 and 88.
step:       MVII    #OBJS, R4
            MVII    #MOBS, R3
step_loop:  MVI@    R4, R0              ; x
            MVI@    R4, R1              ; y
            MVI@    R4, R2              ; dx
            ADDR    R2, R0
            ANDI    #$FF, R0
            CMPI    #8, R0
            BLE     flip_x
            CMPI    #151, R0
            BLT     keep_x
flip_x:     NEGR    R2
            ANDI    #$FF, R2
            DECR    R4
            MVO@    R2, R4              ; the new dx, back in its place
keep_x:     MVI@    R4, R2              ; dy
            ADDR    R2, R1
            ANDI    #$FF, R1
            CMPI    #8, R1
            BLE     flip_y
            CMPI    #88, R1
            BLT     keep_y
flip_y:     NEGR    R2
            ANDI    #$FF, R2
            DECR    R4
            MVO@    R2, R4
keep_y:     SUBI    #4, R4              ; store x and y
            MVO@    R0, R4
            MVO@    R1, R4
            ADDI    #2, R4
            DECR    R3
            BNEQ    step_loop
            JR      R5

; Card n of frame f: GROM card (9 (f + n)) / 8 mod 64 in colour 9 (f + n)
; mod 8, so every card differs from the frame before.
cards:      MVI     FRAME_NO, R0
            INCR    R0
            ANDI    #$FF, R0
            MVO     R0, FRAME_NO
            MOVR    R0, R1
            SLL     R0, 2
            SLL     R0, 1
            ADDR    R1, R0
            ANDI    #$1FF, R0
            MVII    #BACKTAB, R4
            MVII    #240, R1
card_loop:  MVO@    R0, R4
            ADDI    #9, R0
            ANDI    #$1FF, R0
            DECR    R1
            BNEQ    card_loop
            JR      R5

; The object's 16 rows into GRAM cards 0 and 1.
load_gram:  MVII    #ball_gfx, R4
            MVII    #GRAM, R2
            MVII    #16, R1
lg_loop:    MVI@    R4, R0
            MVO@    R0, R2
            INCR    R2
            DECR    R1
            BNEQ    lg_loop
            JR      R5

; Prints the 0-terminated text at R4 to the cards from R1 on in colour R3.
print:      MVI@    R4, R0
            TSTR    R0
            BEQ     print_end
            SUBI    #32, R0
            SLL     R0, 2
            SLL     R0, 1
            ADDR    R3, R0
            MVO@    R0, R1
            INCR    R1
            B       print
print_end:  JR      R5

line1:      DECLE   'V', 'I', 'R', 'E', 'O', 32, 'B', 'E', 'N', 'C', 'H', 0
line2:      DECLE   'F', 'R', 'A', 'M', 'E', 32, 'C', 'O', 'S', 'T', 0
line3:      DECLE   'O', 'N', 'E', 32, 'S', 'C', 'R', 'E', 'E', 'N', 0
objs_init:  DECLE   20, 30, 1, 1, 100, 60, 255, 1, 40, 80, 1, 255, 140, 20, 255, 255
            DECLE   60, 50, 255, 1, 120, 84, 1, 255, 80, 15, 1, 1, 148, 70, 255, 255
ball_gfx:   DECLE   $18, $3C, $7E, $7E, $FF, $FF, $FF, $FF
            DECLE   $FF, $FF, $FF, $FF, $7E, $7E, $3C, $18

; vireo's free demo cartridges. The asset builder assembles this body twice,
; each time after a line "NBALLS EQU n" (1-8 balls) and "NBALLS_WORDS EQU 4n" and followed by the
; title text under the label "title": as the raw image with a .cfg memory
; map ("Colours", 2 balls) and as an Intellicart image (8 balls).
;
; Shows a title, a band of colour-stack cards whose background steps through
; the four stack colours, NBALLS bouncing balls (MOBs 0 and up) and, on row 10,
; the two hand-controller bytes the game reads each frame in hexadecimal
; (port $1FE then $1FF), so a press on the controller is visible at once.
; The last values read are also kept in scratch RAM at $110 and $111.

BACKTAB     EQU $200
GRAM        EQU $3800
STIC_MOB_X  EQU $00
STIC_MOB_Y  EQU $08
STIC_MOB_A  EQU $10
CSTK0       EQU $28
BORDER      EQU $2C
PORT_A      EQU $1FE
PORT_B      EQU $1FF

; scratch RAM variables (8 bits each)
INITED      EQU $100
BALLS       EQU $101            ; per ball: x, y, dx, dy
PAD_A       EQU $110
PAD_B       EQU $111

            ORG $5000
            DECLE   $5649, main, frame

; ---- start: draw the background table, then idle ----
main:       MVII    #title, R4
            MVII    #BACKTAB+24, R1     ; row 1, column 4
            MVII    #7, R3              ; white
            JSR     R5, print
            MVII    #subtitle, R4
            MVII    #BACKTAB+62, R1     ; row 3, column 2
            MVII    #6, R3              ; yellow
            JSR     R5, print
            MVII    #label, R4
            MVII    #BACKTAB+201, R1    ; row 10, column 1
            MVII    #5, R3              ; green
            JSR     R5, print

            ; Row 6: twenty block cards, each advancing the colour stack,
            ; with foreground colours 1..7 repeating.
            MVII    #BACKTAB+120, R5
            MVII    #20, R1
            CLRR    R2
band:       MOVR    R2, R0
            ANDI    #7, R0
            BNEQ    band_fg
            INCR    R0
band_fg:    SDBD
            ADDI    #$2380, R0          ; advance bit, card 112 (checker)
            MVO@    R0, R5
            INCR    R2
            DECR    R1
            BNEQ    band

            ; ball state: x, y, dx, dy
            MVII    #BALLS, R4
            MVII    #balls_init, R5
            MVII    #NBALLS_WORDS, R1
binit:      MVI@    R5, R0
            MVO@    R0, R4
            DECR    R1
            BNEQ    binit
idle:       B       idle

; ---- once per frame, inside the interrupt; returns through R5 ----
frame:      PSHR    R5
            MVI     INITED, R0
            TSTR    R0
            BNEQ    frame_run
            JSR     R5, load_gram
            MVII    #1, R0
            MVO     R0, INITED
frame_run:  MVII    #0, R0
            MVO     R0, CSTK0           ; black, blue, red, tan
            MVII    #1, R0
            MVO     R0, CSTK0+1
            MVII    #2, R0
            MVO     R0, CSTK0+2
            MVII    #3, R0
            MVO     R0, CSTK0+3
            MVII    #9, R0              ; light blue border
            MVO     R0, BORDER

            MVII    #BALLS, R4
            CLRR    R3                  ; MOB number
balls:      JSR     R5, move_ball
            INCR    R3
            CMPI    #NBALLS, R3
            BNEQ    balls

            MVI     PORT_A, R0
            MVO     R0, PAD_A
            MVII    #BACKTAB+213, R1    ; row 10, column 13
            JSR     R5, print_hex
            MVI     PORT_B, R0
            MVO     R0, PAD_B
            INCR    R1
            JSR     R5, print_hex
            PULR    R7

; Moves the ball whose state R4 points at and programs MOB R3; R4 ends past it.
move_ball:  MVI@    R4, R0              ; x
            MVI@    R4, R1              ; y
            MVI@    R4, R2              ; dx (1 or 255)
            ADDR    R2, R0
            ANDI    #$FF, R0
            CMPI    #8, R0
            BLE     flip_x
            CMPI    #159, R0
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
            CMPI    #96, R1
            BLT     keep_y
flip_y:     NEGR    R2
            ANDI    #$FF, R2
            DECR    R4
            MVO@    R2, R4
keep_y:     SUBI    #4, R4              ; store x and y
            MVO@    R0, R4
            MVO@    R1, R4
            ADDI    #2, R4
            ; program the MOB: visible and interacting, GRAM card 0
            MOVR    R3, R2
            ADDI    #STIC_MOB_X, R2
            SDBD
            ADDI    #$0300, R0
            MVO@    R0, R2
            ADDI    #STIC_MOB_Y-STIC_MOB_X, R2
            MVO@    R1, R2
            ADDI    #STIC_MOB_A-STIC_MOB_Y, R2
            MOVR    R3, R0
            ADDI    #1, R0              ; blue, red, tan, ... by MOB number
            SDBD
            ADDI    #$0800, R0
            MVO@    R0, R2
            JR      R5

; Copies the ball's 8 rows into GRAM card 0.
load_gram:  MVII    #ball_gfx, R4
            SDBD
            MVII    #GRAM, R2
            MVII    #8, R1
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

; Prints R0's low byte as two hex digits (white) at R1; R1 ends on the second.
print_hex:  MOVR    R0, R2
            SLR     R0, 2
            SLR     R0, 2
            ANDI    #$F, R0
            JSR     R4, hex_card
            MVO@    R0, R1
            INCR    R1
            MOVR    R2, R0
            ANDI    #$F, R0
            JSR     R4, hex_card
            MVO@    R0, R1
            JR      R5

; R0 = nibble -> R0 = the white card showing its hex digit; returns through R4.
hex_card:   CMPI    #10, R0
            BLT     hex_digit
            ADDI    #7, R0              ; 'A' follows '9' by 8 characters
hex_digit:  ADDI    #16, R0             ; '0' is card 16
            SLL     R0, 2
            SLL     R0, 1
            ADDI    #7, R0
            JR      R4

subtitle:   DECLE   'A', 32, 'F', 'R', 'E', 'E', 32, 'D', 'E', 'M', 'O', 32, 'G', 'A', 'M', 'E', 0
label:      DECLE   'C', 'O', 'N', 'T', 'R', 'O', 'L', 'L', 'E', 'R', 0
balls_init: DECLE   20, 30, 1, 1, 100, 60, 255, 1, 40, 80, 1, 255, 140, 20, 255, 255
            DECLE   60, 50, 255, 1, 120, 90, 1, 255, 80, 15, 1, 1, 150, 70, 255, 255
ball_gfx:   DECLE   $3C, $7E, $FF, $FF, $FF, $FF, $7E, $3C

; vireo's free demo cartridges. The asset builder assembles this body twice,
; each time after a line "NBALLS EQU n" (1-8 balls) and "NBALLS_WORDS EQU 4n" and followed by the
; title text under the label "title", the tune under "tune" (pairs of tone
; period and frames, ended by period 0) and the speech under "speech"
; (speech ROM addresses, ended by 0): as the raw image with a .cfg memory
; map ("Colours", 2 balls, a tune) and as an Intellicart image (8 balls,
; a few words when the speech module is there).
;
; Shows a title, a band of colour-stack cards whose background steps through
; the four stack colours, NBALLS bouncing balls (MOBs 0 and up) and, on row 10,
; the two hand-controller bytes the game reads each frame in hexadecimal
; (port $1FE then $1FF), so a press on the controller is visible at once.
; The last values read are also kept in scratch RAM at $110 and $111.
;
; Sound: the tune plays once on the sound generator's channel A, and every
; bounce of a ball clicks on channel C. The speech module, when it answers
; at $80, is handed the speech addresses one by one as it takes them.

BACKTAB     EQU $200
GRAM        EQU $3800
STIC_MOB_X  EQU $00
STIC_MOB_Y  EQU $08
STIC_MOB_A  EQU $10
CSTK0       EQU $28
BORDER      EQU $2C
PORT_A      EQU $1FE
PORT_B      EQU $1FF
PSG_A_LO    EQU $1F0            ; sound generator: tone periods, enables, volumes
PSG_C_LO    EQU $1F2
PSG_A_HI    EQU $1F4
PSG_C_HI    EQU $1F6
PSG_ENABLE  EQU $1F8
PSG_A_VOL   EQU $1FB
PSG_C_VOL   EQU $1FD
SPEECH      EQU $80             ; speech module: address register

; scratch RAM variables (8 bits each)
INITED      EQU $100
PAD_A       EQU $110
PAD_B       EQU $111
BALLS       EQU $120            ; per ball: x, y, dx, dy (up to 8 balls, to $13F)
TUNE_POS    EQU $140            ; words of the tune table played so far
TUNE_LEFT   EQU $141            ; frames left of the current note
CLICK       EQU $142            ; frames left of the bounce click
SPEECH_POS  EQU $143            ; speech addresses handed over so far

            ORG $5000
            DECLE   $5649, main, frame

; ---- start: draw the background table, then idle ----
; A reset restarts here with scratch RAM as it was: the first frame after it
; must set everything up again (graphics, sound registers, the tune).
main:       CLRR    R0
            MVO     R0, INITED
            MVII    #title, R4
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
            CLRR    R0
            MVO     R0, TUNE_POS
            MVO     R0, TUNE_LEFT
            MVO     R0, CLICK
            MVO     R0, SPEECH_POS
            MVII    #$3A, R0            ; tones A and C on, noise off, ports in
            MVO     R0, PSG_ENABLE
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
            JSR     R5, play_tune
            JSR     R5, play_click
            JSR     R5, speak
            PULR    R7

; The tune on channel A: each note holds for its frames, then the next one
; starts; after the last, channel A is silent.
play_tune:  MVI     TUNE_LEFT, R0
            TSTR    R0
            BEQ     next_note
            DECR    R0
            MVO     R0, TUNE_LEFT
            JR      R5
next_note:  MVI     TUNE_POS, R1
            MVII    #tune, R4
            ADDR    R1, R4
            MVI@    R4, R0              ; tone period; 0 ends the tune
            TSTR    R0
            BEQ     tune_done
            MVO     R0, PSG_A_LO
            SWAP    R0
            MVO     R0, PSG_A_HI
            MVI@    R4, R0              ; frames
            DECR    R0
            MVO     R0, TUNE_LEFT
            ADDI    #2, R1
            MVO     R1, TUNE_POS
            MVII    #12, R0
tune_done:  MVO     R0, PSG_A_VOL
            JR      R5

; A bounce sounds a high tone on channel C for two frames.
play_click: MVI     CLICK, R0
            TSTR    R0
            BEQ     click_done
            DECR    R0
            MVO     R0, CLICK
            MVII    #30, R1
            MVO     R1, PSG_C_LO
            CLRR    R1
            MVO     R1, PSG_C_HI
            MVII    #13, R0
click_done: MVO     R0, PSG_C_VOL
            JR      R5

; Hands the speech module its next address once it has taken the last.
; Without the module nothing answers at $80 and the bus reads all ones.
speak:      MVI     SPEECH, R0
            INCR    R0
            BEQ     speak_done          ; $FFFF: no speech module
            DECR    R0
            BPL     speak_done          ; the last address is still waiting
            MVI     SPEECH_POS, R1
            MVII    #speech, R4
            ADDR    R1, R4
            MVI@    R4, R0
            TSTR    R0
            BEQ     speak_done          ; all said
            MVO     R0, SPEECH
            INCR    R1
            MVO     R1, SPEECH_POS
speak_done: JR      R5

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
            MVII    #2, R2              ; a bounce: click (R2 is reloaded next)
            MVO     R2, CLICK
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
            MVII    #2, R2
            MVO     R2, CLICK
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

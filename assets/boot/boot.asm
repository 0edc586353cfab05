; vireo's own boot ROM, in place of the console's EXEC (8192 bytes at $1000,
; a 10-bit ROM: every word here holds at most 10 bits, so 16-bit constants
; are loaded with SDBD as two decles).
;
; What it does:
;   reset ($1000): disable interrupts and set up the stack at $2F0 before
;                  anything else, clear the background table, enable
;                  interrupts, then start the cartridge.
;   interrupt ($1004), once per frame: save the registers, enable the
;                  display for the next frame (any write to $20 during the
;                  interrupt), select Colour Stack mode (a read of $21), call
;                  the cartridge's frame routine, restore, return.
;
; The cartridge header, at $5000:
;   $5000  $5649 ('VI'), the mark of a vireo cartridge
;   $5001  address of the start routine (jumped to with interrupts on)
;   $5002  address of the frame routine, called with the return address in
;          R5 once per frame during the interrupt, or 0 for none
; Without the mark the boot ROM shows "NO CARTRIDGE" and waits.
;
; A console reset keeps the processor's interrupt enable and a pending
; interrupt, but clears R6. JD at the reset vector disables interrupts in
; the same step that reaches the start-up code, and JD lets no interrupt in
; directly after it, so the stack is set before one can be taken. An
; interrupt can still come before the very first instruction; it then
; pushes through R6 = 0 into the STIC's registers, so the handler checks
; for a stack below RAM first and restarts the reset code in place of
; returning through what it pushed.

CART_MARK   EQU $5649
CART_HDR    EQU $5000
STACK       EQU $2F0
RAM_START   EQU $100            ; below: STIC registers and nothing else
BACKTAB     EQU $200
STIC_DE     EQU $20
STIC_MODE   EQU $21
CSTK0       EQU $28
BORDER      EQU $2C

            ORG $1000
reset:      JD      start
            DECLE   0

; ---- interrupt entry, $1004 ----
irq:        PSHR    R5
            PSHR    R4
            PSHR    R3
            PSHR    R2
            PSHR    R1
            PSHR    R0
            GSWD    R0
            PSHR    R0
            MOVR    R6, R0              ; a stack below RAM: see the note above
            CMPI    #RAM_START, R0
            BNC     reset
            MVO     R0, STIC_DE         ; display on for the next frame
            MVI     STIC_MODE, R0       ; Colour Stack mode
            SDBD
            MVII    #CART_HDR+2, R4
            MVI@    R4, R1              ; frame routine
            TSTR    R1
            BEQ     irq_done
            SDBD
            MVII    #irq_done, R5
            JR      R1
irq_done:   PULR    R0
            RSWD    R0
            PULR    R0
            PULR    R1
            PULR    R2
            PULR    R3
            PULR    R4
            PULR    R5
            PULR    R7

; ---- reset ----
start:      MVII    #STACK, R6
            MVII    #BACKTAB, R4
            MVII    #240, R1
            CLRR    R0
clear:      MVO@    R0, R4
            DECR    R1
            BNEQ    clear
            EIS
            SDBD
            MVII    #CART_HDR, R4
            MVI@    R4, R0
            SDBD
            MVII    #CART_MARK, R1
            CMPR    R1, R0
            BNEQ    no_cart
            MVI@    R4, R0
            JR      R0

; "NO CARTRIDGE" in white on row 5, column 4.
no_cart:    SDBD
            MVII    #no_cart_text, R4
            MVII    #BACKTAB+104, R5
print:      MVI@    R4, R0
            TSTR    R0
            BEQ     idle
            SUBI    #32, R0             ; card n shows character n + 32
            SLL     R0, 2
            SLL     R0, 1
            ADDI    #7, R0
            MVO@    R0, R5
            B       print
idle:       B       idle

no_cart_text:
            DECLE   'N', 'O', 32, 'C', 'A', 'R', 'T', 'R', 'I', 'D', 'G', 'E', 0

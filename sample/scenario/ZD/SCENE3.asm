; \ZD\SCENE3: sprites at night. Two stars are shown, moved, faded and blended; two buttons over
; sprites make a rectangle choice; then a quake, a flash, a sepia tone and a heat-haze warp, which
; the scene leaves on the stage under its last page.
.isa 0x30001

start::
    BGChange 11, "\ZD\BG03", 1, 300
    SprtSetupXY "\ZD\STAR1", 100, 100, 1, 8, 0
    MOV r10, r0
    SprtSetupXY "\ZD\STAR2", 640, 100, 1, 8, 0
    MOV r11, r0
    SprtDisp r10, 1, 300                ; faded in
    SprtDisp r11, 1, 0                  ; shown at once
    SprtMove r10, 300, 160, 400         ; moved over time
    SprtAlphaSet r11, 140               ; half see-through
    SprtBlendModeSet r10, 4             ; added to the sky
    SprtMultiDMEntry r10, 1, 200, 260   ; both move at once
    SprtMultiDMEntry r11, 1, 520, 260
    SprtMultiDMStart 400
    SprtDisp r11, 0, 300                ; the second star fades out
    SprtDisp r11, 1, 300                ; and back

    ; The buttons: a plain sprite each, and its highlighted form shown while the pointer is on it.
    SprtSetupXY "\ZD\BTN1", 140, 400, 1, 9, 0
    MOV r12, r0
    SprtSetupXY "\ZD\BTN1H", 140, 400, 1, 10, 0
    MOV r13, r0
    SprtSetupXY "\ZD\BTN2", 420, 400, 1, 9, 0
    MOV r14, r0
    SprtSetupXY "\ZD\BTN2H", 420, 400, 1, 10, 0
    MOV r15, r0
    SprtDisp r12, 1, 200
    SprtDisp r14, 1, 200
    RectSelectReset
    RectSelectEntrySprt 1, r12, r13, 150
    RectSelectEntrySprt 2, r14, r15, 150
    RectSelectNumber 1
    RectSelectNumber 2
    RectSelectKeyMode 15
    RectSelect 0
    MOV r16, r0
    SprtRelease r13, 0
    SprtRelease r15, 0
    SprtDisp r12, 0, 200
    SprtDisp r14, 0, 200
    MessageOn
    EQ r1, r16, 2
    JNZ r1, @triangle
    MessageOut "丸い星を選んだ。"
    JMP @chosen
triangle:
    MessageOut "三角の星を選んだ。"
chosen:
    MessageOff
    ScreenQuake 8, 6, 10, 30            ; the ground shakes
    ScreenFlash 255, 255, 255           ; a white flash
    ToneShow "\ZD\SEPIA"                ; the night in sepia
    WarpSet "\ZD\HAZE", 12              ; and a heat haze over it
    MessageOn
    MessageOut "揺らめく空気の向こうに、町の灯が見えた。"
    MessageOff
    RETF

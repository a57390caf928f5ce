; \ZD\SCENE3: the night that shows the way. Two stars are shown, moved, faded and blended (the second
; one blurred into a distant glow, mirrored, and given a small copy of the first drawn into its
; picture); two buttons over sprites make a rectangle choice; then a quake, a flash, a sepia tone and
; a heat-haze warp, which the scene leaves on the stage under its last page.
.isa 0x30001

start::
    BGChange 11, "\ZD\BG03", 1, 300
    SprtSetupXY "\ZD\STAR1", 100, 100, 1, 8, 0
    MOV r10, r0
    SprtSetupXY "\ZD\STAR2", 640, 100, 1, 8, 0
    MOV r11, r0
    BitmapLoad "\ZD\STAR1", 1         ; the first star's picture in a bitmap slot of its own
    MOV r17, r0
    BitmapShadeOff r11, 1, 2            ; the second star softened (two small-kernel passes)
    BitmapReverse r11                   ; and mirrored
    BitmapBltMask r11, r17, 24, 24, 0, 0, 16, 16 ; a corner of the first star drawn into it
    BitmapRelease r17
    MessageOn
    MessageOut "夜になった。空いっぱいに星が出ている。"
    MessageOff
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
    MessageOut "[$0]は、丸い星が指す方へ歩き出した。"
    JMP @chosen
triangle:
    MessageOut "[$0]は、三角の星が指す方へ歩き出した。"
chosen:
    MessageOff
    ScreenQuake 8, 6, 10, 30            ; the ground shakes
    ScreenFlash 255, 255, 255           ; a white flash
    ToneShow "\ZD\SEPIA"                ; the night in sepia
    WarpSet "\ZD\HAZE", 12              ; and a heat haze over it
    MessageOn
    MessageOut "地面が揺れ、白い光が夜空を裂いた。\n揺らめく空気の向こうに、町の灯が見えた。"
    MessageOff
    RETF

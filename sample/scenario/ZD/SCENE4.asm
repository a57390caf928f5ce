; \ZD\SCENE4: the game's own message layer. The second layout (font-size mode 1: the frame pictures,
; the speaker name line, the wait buttons and the click mark), a speaker kept over pages and one given
; for a single page with its voice, a page with glyphs from the game's strips, the six background
; effects in turn, and a picture choice; it goes back to the first layout at the end.
; The wait buttons and the menu's actions are allowed (also when the scene runs alone) and the backlog
; records the voiced pages, so that the backlog (the fourth button) shows them and replays their voices.
; The game's commands are written by number: 65 CmdMessageNameVoiceSet, 66 CmdMessageNameDisp,
; 67 CmdSysPermitSet, 70 CmdBgEffectStart, 71 CmdBacklogRecordSet, 77 CmdPictureSelect, 89 CmdFontSizeMode.
.isa 0x30001

start::
    BGChange 11, "\ZD\BG01", 0, 300
    89 1, 300                           ; the second layout, cross-faded in
    67 0x3FCF                           ; the wait buttons and menu actions the prologue allows
    MOV r160, r0                        ; (the word as it was, given back at the end)
    71 1                                ; the backlog records the pages and their voices
    MOV r161, r0
    MessageOn
    66 "ハル"                            ; the name line stays until it is changed
    MessageOut "橋の向こうで、誰かが手を振っている。"
    65 "ハル", "\ZD\VO0001"              ; this page only, with its voice
    MessageOut "「おーい！」と声をかけてみた。"
    65 "ミオ", "\ZD\VO0003"
    MessageOut "「やっと来たね、[$0]。」"
    66 -1                               ; no name line
    MessageOut "ミオの手のひらに、小さな印が光った。\n[&0] [&1] [&2] [&3]"
    65 -1, "\ZD\VO0002"                 ; a voice without a name
    MessageOut "[$0]の胸にも、同じ印が浮かんだ。[&0]"

    ; The background's effects, one page each; kind 0 puts the picture back.
    70 1                                ; shaking
    MessageOut "足もとが、かすかに揺れた。"
    70 2                                ; a shaking double image
    MessageOut "景色が二重に見える。"
    70 3                                ; two circling copies
    MessageOut "目が回りそうだ。"
    70 4                                ; a row wave
    MessageOut "空気が波のように揺らいだ。"
    70 5                                ; a rolling wave
    MessageOut "丘ごと、ゆっくりうねっている。"
    70 6                                ; a band wave
    MessageOut "縞のような揺らぎが走った。"
    70 0
    MessageOut "揺れは、嘘のように収まった。"

    ; A picture choice over the registered items: one plate each.
    TextSelectReset
    TextSelectEntry "丘に残る", 1
    TextSelectEntry "町へ行く", 2
    77 0, 0
    EQ r1, r0, 2
    JNZ r1, @town
    MessageOut "二人は、丘で日が暮れるのを待った。"
    JMP @done
town:
    MessageOut "二人は、町への坂を下りていった。"
done:
    MessageOff
    71 r161                             ; recording and permissions as they were
    67 r160
    89 0, 0                             ; back to the first layout
    RETF

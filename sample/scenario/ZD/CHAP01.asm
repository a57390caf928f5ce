; \ZD\CHAP01: the first chapter. A few pages of text with ruby, colours, a timed wait, text variables
; and a voice, then a text choice whose two answers lead to different pages that meet again; then the
; three picture scenes. Called from the title; returns to it.
.isa 0x30001

start::
    TextStrSet 0, "ハル"                 ; [$0]: the heroine's name
    TextNumSet 0, 3                     ; [#0]: a count the pages show
    BGChange 11, "\ZD\BG01", 0, 300     ; the morning hills, cross-faded in
    MessageMove 80, 496
    MessageOn
    MessageOut "朝の[R丘/おか]に風が吹いていた。\n[$0]は[C255,220,120]三日[C]ぶりに家を出た。"
    MessageWave 2, "\ZD\VO0001", "「おはよう、[$0]。」\n遠くで[R鐘/かね]が鳴った。"
    MessageOut "少し待つと……[W400]\n足音が近づいてきた。"
    MessageSelect "どちらの道を行こう？", 0, "森の道", "川の道"
    EQ r1, r0, 2
    JNZ r1, @river
    MessageOut "森の道は[C120,220,120]緑[C]の匂いがした。\n鳥が[#0]羽、枝で歌っている。"
    JMP @meet
river:
    MessageOut "川の道は[C140,200,255]水[C]の音で満ちていた。\n石を[#0]つ跳んで渡った。"
meet:
    MessageOut "二つの道は、古い橋の前で一つになる。\n[$0]は橋を渡った。"
    MessageOff
    CALLF "\ZD\SCENE1", "start"
    CALLF "\ZD\SCENE2", "start"
    CALLF "\ZD\SCENE3", "start"
    ToneHide                            ; the last scene's tone and warp go with the chapter
    WarpRemove
    SprtReleaseAll 0, 0
    BodyReleaseAll 0
    RETF

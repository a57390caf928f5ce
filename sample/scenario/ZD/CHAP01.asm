; \ZD\CHAP01: the first chapter. A few pages of text with ruby, colours, a timed wait, text variables
; and voices, then a text choice whose two answers lead to different pages that meet again; then the
; three picture scenes and the message-layer scene. The title's theme cross-fades into the chapter's; footsteps, running water (a
; loop while the river page stands) and a bell are sound effects. The system save keeps, across plays,
; flag 0 (the chapter was finished once), flags 1-3 (the three picture scenes were seen) and integer 0
; (how often the chapter was finished): a later play opens with a page the first play does not show.
; Called from the title; returns to it.
.isa 0x30001

start::
    SysFlags32 0                        ; r0 := flags 0-31 of the system save, flag 0 in bit 0
    MOV r20, r0
    AND r20, 1
    SysInt 0                            ; r0 := how often the chapter was finished before
    MOV r21, r0
    ADD r21, 1                          ; this play's number
    TextStrSet 0, "ハル"                 ; [$0]: the heroine's name
    TextNumSet 0, 3                     ; [#0]: a count the pages show
    TextNumSet 1, r21                   ; [#1]: this play's number
    BGMCrossFade "\ZD\BGM02", 1500      ; the title's theme gives way to the chapter's
    BGChange 11, "\ZD\BG01", 0, 300     ; the morning hills, cross-faded in
    MessageMove 80, 496
    MessageOn
    JZ r20, @morning
    MessageOut "この朝を迎えるのは、これで[#1]度目だ。\n[$0]は、どこか懐かしい気がした。"
morning:
    MessageOut "朝の[R丘/おか]に風が吹いていた。\n[$0]は[C255,220,120]三日[C]ぶりに家を出た。"
    MessageWave 2, "\ZD\VO0001", "「おはよう、[$0]。」\n遠くで[R鐘/かね]が鳴った。"
    SEPlay "\ZD\SE01"                   ; footsteps
    MessageOut "少し待つと……[W400]\n足音が近づいてきた。"
    VoicePlay "\ZD\VO0002"
    MessageOut "「待って、[$0]！　一緒に行こう。」"
    MessageSelect "どちらの道を行こう？", 0, "森の道", "川の道"
    EQ r1, r0, 2
    JNZ r1, @river
    MessageOut "森の道は[C120,220,120]緑[C]の匂いがした。\n鳥が[#0]羽、枝で歌っている。"
    JMP @meet
river:
    SELoop "\ZD\SE02", 12               ; the water runs while this page stands
    MessageOut "川の道は[C140,200,255]水[C]の音で満ちていた。\n石を[#0]つ跳んで渡った。"
meet:
    SELoop                              ; no name: the looping SE (if any) stops
    SEOnce "\ZD\SE03", 1                ; the bridge's bell, waited for
    MessageWave 2, "\ZD\VO0003", "二つの道は、古い橋の前で一つになる。\n[$0]は橋を渡った。"
    MessageOff
    CALLF "\ZD\SCENE1", "start"
    CALLF "\ZD\SCENE2", "start"
    CALLF "\ZD\SCENE3", "start"
    CALLF "\ZD\SCENE4", "start"
    CALLF "\ZD\BATTLE01", "start"
    ToneHide                            ; the last scene's tone and warp go with the chapter
    WarpRemove
    SprtReleaseAll 0, 0
    BodyReleaseAll 0
    SysFlag 0, 1                        ; finished once: later plays open with another page
    SysFlag 1, 3, 1                     ; the three picture scenes were seen
    SysInt 0, r21
    RETF

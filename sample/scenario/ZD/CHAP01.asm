; \ZD\CHAP01: the first chapter. Haru leaves home on the morning after the star fell; her brother
; Sora runs after her, and a text choice takes them by the forest or by the river, two pages that meet
; again at the old bridge. Then the journey beyond the bridge (the three picture scenes and the
; message-layer scene), the battle against the shadows, and the ending the battle's outcome chooses.
; Pages have ruby, colours, a timed wait, text variables and voices; the title's theme cross-fades into
; the chapter's; footsteps, running water (a loop while the river page stands) and a bell are sound
; effects. The game saves itself into slot 19 just before the battle, so that a lost battle can be
; fought again. The system save keeps, across plays, flag 0 (the chapter was finished once), flags 1-3
; (the three picture scenes were seen) and integer 0 (how often the chapter was finished): a later play
; opens with a page the first play does not show. Called from the title; returns to it.
; The game's commands are written by number: 72 CmdSaveTitleSet, 96 CmdSaveSlot.
.isa 0x30001

start::
    72 "第一章　丘の朝"
    SysFlags32 0                        ; r0 := flags 0-31 of the system save, flag 0 in bit 0
    MOV r20, r0
    AND r20, 1
    SysInt 0                            ; r0 := how often the chapter was finished before
    MOV r21, r0
    ADD r21, 1                          ; this play's number
    TextStrSet 0, "ハル"                 ; [$0]: the heroine's name
    TextNumSet 0, 3                     ; [#0]: a count the pages show
    TextNumSet 1, r21                   ; [#1]: this play's number (\ZD\LOAD sets the three again)
    BGMCrossFade "\ZD\BGM02", 1500      ; the title's theme gives way to the chapter's
    BGChange 11, "\ZD\BG01", 0, 300     ; the morning hills, cross-faded in
    MessageMove 80, 496
    MessageOn
    JZ r20, @morning
    MessageOut "この朝を迎えるのは、これで[#1]度目だ。\n[$0]は、どこか懐かしい気がした。"
morning:
    MessageOut "朝の[R丘/おか]に風が吹いていた。\n[$0]は[C255,220,120]三日[C]ぶりに家を出た。"
    MessageWave 2, "\ZD\VO0001", "「気をつけてね、[$0]。」\n母の声に、遠くの[R鐘/かね]が重なった。"
    SEPlay "\ZD\SE01"                   ; footsteps
    MessageOut "少し歩くと……[W400]\n後ろから足音が近づいてきた。"
    VoicePlay "\ZD\VO0002"
    MessageOut "「待って、姉さん！　ぼくも行く。」\n弟のソラだった。"
    MessageSelect "星の落ちた丘へは、どちらの道を行こう？", 0, "森の道", "川の道"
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
    MessageWave 2, "\ZD\VO0003", "二つの道は、古い橋の前で一つになる。\n橋の向こうは、もう村の外だ。"
    MessageOff
    CALLF "\ZD\SCENE1", "start"
    CALLF "\ZD\SCENE2", "start"
    CALLF "\ZD\SCENE3", "start"
    ToneHide                            ; the night's tone and haze end with it
    WarpRemove
    SprtReleaseAll 0, 0
    BodyReleaseAll 0
    CALLF "\ZD\SCENE4", "start"
    MessageOn
    MessageOut "その時、丘の向こうから[C200,160,255]影[C]があふれ出した。\n「来る……！」"
    96 19                               ; the game's own save before the battle: this page
    MessageOff
    CALLF "\ZD\BATTLE01", "start"
    JZ r0, @lost                        ; r0: 1 won, 0 lost
    CALLF "\ZD\ENDING", "win"
    JMP @end
lost:
    CALLF "\ZD\ENDING", "lose"
end:
    SysFlag 0, 1                        ; finished once: later plays open with another page
    SysFlag 1, 3, 1                     ; the three picture scenes were seen
    SysInt 0                            ; once more (registers do not outlive a load)
    ADD r0, 1
    SysInt 0, r0
    RETF

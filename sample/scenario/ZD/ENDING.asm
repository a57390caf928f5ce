; \ZD\ENDING: the two endings, called by the chapter after the battle. "win": the shadows fade in the
; morning, the title's theme comes back, system save flag 4 (won once: the next prologue has one more
; page) and integer 1 (how many wins) are written; a later win adds a line. The closing credits are
; no save points (the snapshot hold, released by the return that ends them); then the player may keep
; a record of the finished game in the save list. "lose": Haru wakes at home; while the game's own save
; from before the battle exists she may try again, which loads it and fights the battle once more.
; The game's commands are written by number: 90 CmdSnapHoldSet, 91 CmdSnapHoldGet,
; 93 CmdSnapHoldRelease, 97 CmdLoadSlot, 98 CmdSaveExist, 100 CmdSaveMenu.
.isa 0x30001

win::
    72 "終章　夜明け"
    BGMCrossFade "\ZD\BGM01", 1500
    BGChange 11, "\ZD\BG01", 0, 600
    MessageOn
    MessageOut "最後の[C200,160,255]影[C]が、朝の光に溶けていった。"
    MessageOut "胸の印が静かに消えていく。\n丘には、いつもの風が戻っていた。"
    SysInt 1                            ; r0 := the wins of earlier plays
    MOV r23, r0
    JZ r23, @firstWin
    ADD r23, 1
    TextNumSet 2, r23                   ; [#2]: this win's number
    MessageOut "[$0]は、この朝を[#2]度目に見た気がした。"
firstWin:
    VoicePlay "\ZD\VO0003"
    MessageOut "「帰ろう、姉さん。」\nソラが手を引いた。"
    SysFlag 4, 1                        ; won once
    SysInt 1                            ; one more win (registers do not outlive a load)
    ADD r0, 1
    SysInt 1, r0
    CALL @credits
    MessageSelect "ここまでの記録を残しますか？", 0, "このまま終える", "記録を残す"
    EQ r1, r0, 2
    JZ r1, @won
    100 0                               ; the save list
won:
    MessageOff
    RETF

; The credits: no save point while they stand; 93 clears the hold and returns from this call.
credits:
    90 1                                ; hold the save points
    91                                  ; r0 := 1: held
    MessageOut "ケストラヴェイン 体験版\n――おわり――"
    93
    RET                                 ; only when nothing was held

lose::
    72 "終章　目覚め"
    BGChange 11, "\ZD\BG02", 1, 600
    MessageOn
    MessageOut "影に押し返され、[$0]は気を失った。"
    MessageOut "目を覚ますと、見慣れた家の天井があった。\n胸の印が、まだかすかに光っている。"
    98 19                               ; r0 := 1 while the save from before the battle exists
    JZ r0, @rest
    MessageSelect "もう一度、影に挑もうか？", 0, "ここで休む", "挑み直す"
    EQ r1, r0, 2
    JZ r1, @rest
    MessageOff
    97 19                               ; load it: this run ends, the game resumes before the battle
rest:
    MessageOut "言い伝えは、まだ終わらない。"
    MessageOff
    RETF

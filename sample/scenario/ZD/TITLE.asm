; \ZD\TITLE: the title scene. It counts its runs, sets the title's twinkling cursor and offers a text
; choice: "はじめから" plays the prologue and the first chapter; "つづきから" (only while a save exists)
; opens the load list, whose load ends this run and resumes the saved game through \ZD\LOAD; "終わる"
; asks the exit question, and a Yes closes the game. The title's theme plays under it. A run that ends
; brings the title back.
; The game's commands are written by number: 98 CmdSaveExist, 99 CmdLoadMenu.
.isa 0x30001
.entry start

.string scene "\ZD\TITLE"

start::
    ADD r202, 1
    StrCompareNoCase &scene, "\\zd\\title" ; r0 := 0: the scene's own name
    ArrayValue 0, 0                     ; the first choice counter, plus one
    MOV r3, r0
    ADD r3, 1
    ArrayValue 0, 0, r3
    BGSet 11, "\ZD\BG03"
    BGMPlay "\ZD\BGM01"                ; the title's theme, looping
    SysCursor 0, "\ZD\CURSOR"           ; the twinkling star (".ANI")
    MessageMove 80, 496
menu:
    98                                  ; r0 := 1 when any slot holds a save
    JZ r0, @fresh
    MessageSelect -1, 0, "はじめから", "つづきから", "終わる"
    JMP @chosen
fresh:
    MessageSelect -1, 0, "はじめから", "終わる"
    EQ r1, r0, 2                        ; without saves the second item is 終わる
    JZ r1, @chosen
    MOV r0, 3
chosen:
    EQ r1, r0, 2
    JNZ r1, @load
    EQ r1, r0, 3
    JNZ r1, @quit
    CALLF "\ZD\PROLOG", "start"
    CALLF "\ZD\CHAP01", "start"
    END 0
load:
    99 0                                ; the load list; a load ends this run at once
    JMP @menu                           ; cancelled: the title again
quit:
    ExitQuery                           ; "終了しますか？": Yes ends the run and closes the game
    JMP @menu

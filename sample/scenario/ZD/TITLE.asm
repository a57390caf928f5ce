; \ZD\TITLE: the title scene. It counts its runs and offers a text choice: "はじめから" plays the first
; chapter, "終わる" ends the run at once. The title's theme plays under it. Either way the run ends, which brings the title back.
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
    MessageMove 80, 496
    MessageSelect -1, 0, "はじめから", "終わる"
    EQ r1, r0, 1
    JZ r1, @leave
    CALLF "\ZD\CHAP01", "start"
leave:
    END 0

; \ZD\TITLE: the title scene. It counts its runs and ends, which brings the title back; the
; title menu and its pictures come with the commands that draw them.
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
    END 0

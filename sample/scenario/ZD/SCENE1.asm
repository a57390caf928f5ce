; \ZD\SCENE1: the background through several transition families: a cross-fade, through black, a
; slide, a wipe, a zoom and an opening rectangle from the stage centre (a user pattern). It ends on
; the forest with a page of text.
.isa 0x30001

start::
    BGChange 11, "\ZD\BG02", 0, 300     ; cross-fade (267)
    BGChange 11, "\ZD\BG03", 1, 300     ; through black (256)
    BGChange 11, "\ZD\BG01", 8, 300     ; a slide (259)
    BGChange 11, "\ZD\BG02", 22, 300    ; a wipe (268)
    BGChange 11, "\ZD\BG03", 34, 300    ; a zoom (280)
    WipeIrisSet 0, 400, 300             ; user pattern 0: a rectangle opening from the centre
    BGChange 11, "\ZD\BG04", 400, 400   ; soft and stretched through user pattern 0 (1536)
    MessageOn
    MessageOut "森の奥へ、細い道が続いている。"
    MessageOff
    RETF

; \ZD\SCENE1: beyond the bridge the world shifts like a dream: the background through several
; transition families (a cross-fade, through black, a slide, a wipe, a zoom and an opening rectangle
; from the stage centre, a user pattern). It ends on the forest with a page of text.
.isa 0x30001

start::
    MessageOn
    MessageOut "橋を渡ると、景色が目まぐるしく移り変わった。\n家、夜空、丘――まるで夢の中のように。"
    MessageOff
    BGChange 11, "\ZD\BG02", 0, 300     ; cross-fade (267)
    BGChange 11, "\ZD\BG03", 1, 300     ; through black (256)
    BGChange 11, "\ZD\BG01", 8, 300     ; a slide (259)
    BGChange 11, "\ZD\BG02", 22, 300    ; a wipe (268)
    BGChange 11, "\ZD\BG03", 34, 300    ; a zoom (280)
    WipeIrisSet 0, 400, 300             ; user pattern 0: a rectangle opening from the centre
    BGChange 11, "\ZD\BG04", 400, 400   ; soft and stretched through user pattern 0 (1536)
    MessageOn
    MessageOut "気がつくと、二人は森の中にいた。\n奥へ、細い道が続いている。"
    MessageOff
    RETF

; \ZD\SCENE2: two bodies in the room. Left and right cross-fade in together (the right one drawn on
; top), the right one leaves while the left one stays, then the second body takes the centre alone,
; and leaves too; it ends with both bodies side by side again.
.isa 0x30001

start::
    BGChange 11, "\ZD\BG02", 0, 300
    BodyLCR 300, 52, "\ZD\BODY01", 54, "\ZD\BODY02" ; "4" left, "6" right
    MessageOn
    MessageOut "[$0]の前に、二人が並んで立っていた。"
    BodyLCR 300, 54, -1                 ; the right one leaves; the left one is kept
    MessageOut "一人は手を振って、先に帰っていった。"
    BodyLCR 300, 53, "\ZD\BODY02"       ; "5" centre: the left one fades out, the centre in
    MessageOut "もう一人が、[R真/ま]ん[R中/なか]に進み出た。"
    BodyLCR 300, 53, -1                 ; the centre leaves
    BodyLCR 300, 52, "\ZD\BODY02", 54, "\ZD\BODY01" ; and both come back, the other way round
    MessageOff
    RETF

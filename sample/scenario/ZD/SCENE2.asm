; \ZD\SCENE2: two travellers in the hut at the end of the forest path. Left and right cross-fade in
; together (the right one drawn on top), the right one leaves while the left one stays, then the
; second body takes the centre alone, and leaves too; it ends with both bodies side by side again.
.isa 0x30001

start::
    BGChange 11, "\ZD\BG02", 0, 300
    BodyLCR 300, 52, "\ZD\BODY01", 54, "\ZD\BODY02" ; "4" left, "6" right
    MessageOn
    MessageOut "道の先の小屋で、二人の旅人が[$0]を待っていた。"
    BodyLCR 300, 54, -1                 ; the right one leaves; the left one is kept
    MessageOut "一人は黙って手を振り、先に出ていった。"
    BodyLCR 300, 53, "\ZD\BODY02"       ; "5" centre: the left one fades out, the centre in
    MessageOut "もう一人が、[R真/ま]ん[R中/なか]に進み出た。"
    MessageOut "「星の落ちた場所へ行くのなら、夜を待ちなさい。\n星が、道を教えてくれる。」"
    BodyLCR 300, 53, -1                 ; the centre leaves
    BodyLCR 300, 52, "\ZD\BODY02", 54, "\ZD\BODY01" ; and both come back, the other way round
    MessageOff
    RETF

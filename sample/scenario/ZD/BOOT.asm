; \ZD\BOOT: the first scene run after the registration. It checks that the registration ran, shows
; the opening movie once (a click skips it), then the title's background (the night sky) and ends; the
; title comes next.
.isa 0x30001
.entry start

start::
    ADD r201, 1
    EQ r1, r200, 1
    JNZ r1, @done
    MOV r200, 1                         ; no registration: take the defaults
done:
    MoviePlay "OP.MPG", 1, 0            ; skippable, played once
    BGSet 11, "\ZD\BG03"
    END 0

; \ZD\LOAD: the scene run after a saved game was loaded. The save brought the common area back;
; nothing to restore yet, so it ends and the title follows.
.isa 0x30001
.entry start

start::
    END 0

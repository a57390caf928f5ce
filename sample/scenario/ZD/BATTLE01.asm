; \ZD\BATTLE01: the sample's battle on map 1. Five units a side from the tables "\ZD\BCHARA" and
; "\ZD\BMOTION": ハル (the leader, marked), ミオ (heals), ソラ (bow), ゲン (spear) and リク against a soldier,
; an archer on the hill, a spearman, a mage and their captain. The player moves each unit over its
; movable area, then attacks (or heals) a unit in range or waits on its own cell, then picks a direction.
; The enemies decide by their modes: the archer 0 (shoots from where it stands), the spearman 1 (keeps
; away, then attacks), the mage 2 (flees, or goes to the shrine's holy ground and recovers there), the
; soldier 3 (prefers the marked leader), the captain 4 on odd turns and 5 on even ones. A chest (map
; event 4000) and the shrine (the info picture's stop event 2001) stop a player's walk. The captain down
; is a win; ハル down, or twelve turns gone, a loss.
; Called by CALLF "\ZD\BATTLE01", "start"; returns r0 = 1 for a win, 0 for a loss, with the message
; window off and the map released.
;
; A load resumes at the waiting command with the common area, the units and the events restored, but
; not the registers nor the tables (@tables reads them again): whatever must outlive a wait lives in
; int[1900]-int[1910] and the unit slots (move points in 1027, the enemy's mode in 1028). A selection
; that ends with -1 (cancelled, or nothing could be chosen) is prepared and asked again.
;   int[1900] turn, int[1901] the player's unit acting, int[1902] the outcome, int[1903] the permission
;   word before the battle, int[1905] the enemy unit acting, int[1907]/int[1908] the acting unit's cell.
; Every instruction also writes its result to r0, so a command's r0 is copied before anything else runs;
; registers r100-r160 are scratch between waits; r120-r122 carry attacker, target and motion to @strike.
; The game's commands are written by number, each with its name in the comment; the area-flag codes
; 0x1222 set >=, 0x1223 set <=, 0x1224 clear >=, 0x1225 clear <=, 0x1229 clear ==.
.isa 0x30001

start::
    MOV int[1900], 0
    MOV int[1902], -1
    MOV int[1901], 0
    MOV int[1905], 0
    67 0                                ; CmdSysPermitSet: r0 := the word as it was; given back at the end
    MOV int[1903], r0
    67 int[1903]                        ; CmdSysPermitSet
    CALL @tables
    0x1200 1                            ; CmdMapLoad
    ; The player's side (side 0), slots 0-4, facing up the map; move points in 1027.
    0x1111 0, 7, 14, 0, 1               ; CmdCharaPut: ハル
    0x1100 0, 1027, 8                   ; CmdCharaSlotSet
    0x1100 0, 1113, 1                   ; CmdCharaSlotSet: marked, the leader
    0x1111 1, 8, 15, 0, 2               ; CmdCharaPut: ミオ
    0x1100 1, 1027, 7                   ; CmdCharaSlotSet
    0x1111 2, 6, 15, 0, 3               ; CmdCharaPut: ソラ
    0x1100 2, 1027, 7                   ; CmdCharaSlotSet
    0x1111 3, 9, 13, 0, 4               ; CmdCharaPut: ゲン
    0x1100 3, 1027, 8                   ; CmdCharaSlotSet
    0x1111 4, 5, 12, 0, 5               ; CmdCharaPut: リク
    0x1100 4, 1027, 9                   ; CmdCharaSlotSet
    ; The enemy (side 1), slots 8-12, facing down the map; their modes in 1028.
    0x1111 8, 7, 3, 2, 11               ; CmdCharaPut: the soldier
    0x1100 8, 1002, 1                   ; CmdCharaSlotSet
    0x1100 8, 1027, 8                   ; CmdCharaSlotSet
    0x1100 8, 1028, 3                   ; CmdCharaSlotSet
    0x1111 9, 13, 2, 2, 12              ; CmdCharaPut: the archer on the hill
    0x1100 9, 1002, 1                   ; CmdCharaSlotSet
    0x1100 9, 1027, 6                   ; CmdCharaSlotSet
    0x1100 9, 1028, 0                   ; CmdCharaSlotSet
    0x1111 10, 9, 4, 2, 13              ; CmdCharaPut: the spearman
    0x1100 10, 1002, 1                  ; CmdCharaSlotSet
    0x1100 10, 1027, 7                  ; CmdCharaSlotSet
    0x1100 10, 1028, 1                  ; CmdCharaSlotSet
    0x1111 11, 3, 1, 2, 14              ; CmdCharaPut: the mage
    0x1100 11, 1002, 1                  ; CmdCharaSlotSet
    0x1100 11, 1027, 8                  ; CmdCharaSlotSet
    0x1100 11, 1028, 2                  ; CmdCharaSlotSet
    0x1111 12, 6, 0, 2, 15              ; CmdCharaPut: the captain
    0x1100 12, 1002, 1                  ; CmdCharaSlotSet
    0x1100 12, 1027, 8                  ; CmdCharaSlotSet
    0x1100 12, 1028, 4                  ; CmdCharaSlotSet
    0x1208 10, 11, 4000, "宝箱", 2       ; CmdMapEventSet: a chest; a walk stops on it
    0x1202 1                            ; CmdMapDisp
    MessageOn
    MessageOut "丘の上に、敵の一団が待ち構えていた。\n隊長を倒せば、道は開ける。"

; ---- A turn: the player's units, then the enemy's ----
turn:
    ADD int[1900], 1
    GT r100, int[1900], 12
    JNZ r100, @lose_time
    MessageOn
    MessageOut "味方の番"                ; no turn number: text variables are not part of a save
    MOV r100, int[1903]
    OR r100, 0x40                       ; saves are allowed during the player's turns
    67 r100                             ; CmdSysPermitSet
    MOV int[1901], 0

p_next:
    GE r100, int[1901], 5
    JNZ r100, @enemy_phase
    0x1101 int[1901], 1111              ; CmdCharaSlotGet: down units do nothing
    JNZ r0, @p_skip

p_move:
    ; The movable area: every cell the move points reach past the enemy's units, without a unit on it,
    ; and the unit's own cell (staying) without the layer.
    0x1101 int[1901], 1010              ; CmdCharaSlotGet
    MOV r102, r0
    0x1101 int[1901], 1011              ; CmdCharaSlotGet
    MOV r103, r0
    0x1101 int[1901], 1027              ; CmdCharaSlotGet
    MOV r104, r0
    0x1210                              ; CmdAreaWorkClear
    0x1211 r102, r103, r104             ; CmdAreaWorkSet
    0x1212 0, 0x40                      ; CmdAreaMoveable
    0x1221                              ; CmdMarkClear
    0x1222 0, 3                         ; value >= 0: selectable, blue layer
    0x121D -1, 15                       ; CmdAreaCharaNum
    0x1224 1, 3                         ; a unit on the cell: not a goal
    0x1226 r102, r103, 1                ; CmdAreaFlagPut
    0x1220 0x73                         ; CmdCellSelect
    MOV r109, r0
    LT r100, r109, 0
    JNZ r100, @p_move
    0x120F r109, r105, r106             ; CmdMapCell2Grid
    0x1119 int[1901], r105, r106, -1, 0x1040 ; CmdCharaMove: r0 := the event met, -1 none
    MOV r107, r0
    EQ r100, r107, 4000
    JNZ r100, @p_chest
    EQ r100, r107, 2001
    JNZ r100, @p_shrine
    JMP @p_act

p_chest:
    0x1101 int[1901], 1022              ; CmdCharaSlotGet
    MOV r108, r0
    ADD r108, 3
    0x1100 int[1901], 1022, r108        ; CmdCharaSlotSet
    0x1209 10, 11                       ; CmdMapEventClear
    MessageOn
    MessageOut "宝箱の中には、力の薬が入っていた。\n攻撃が３上がった。"
    JMP @p_act

p_shrine:
    MOV r120, int[1901]
    CALL @recover
    MessageOn
    MessageOut "祠の光が、傷をすっかり癒やした。"

p_act:
    CALL @tables
    ; The cells the unit's first attack reaches (distance 1 to the range, 2-4 for a bow) that hold a unit
    ; it can act on: an enemy, or for a healing motion one of its own side; nobody on holy ground.
    0x1101 int[1901], 1010              ; CmdCharaSlotGet
    MOV int[1907], r0
    0x1101 int[1901], 1011              ; CmdCharaSlotGet
    MOV int[1908], r0
    0x1101 int[1901], 1071              ; CmdCharaSlotGet: the first attack
    MOV r107, r0
    0x1109 r107, 2011                   ; CmdMotionGet: range kind
    MOV r108, r0
    0x1109 r107, 2010                   ; CmdMotionGet: type
    MOV r109, r0
    MOV r110, 1
    MOV r111, r108
    EQ r100, r108, 8
    JZ r100, @p_band
    MOV r110, 2
    MOV r111, 4
p_band:
    0x1210                              ; CmdAreaWorkClear
    0x1213 int[1907], int[1908]         ; CmdAreaSource
    0x1216                              ; CmdAreaDistance
    0x1221                              ; CmdMarkClear
    0x1223 r111, 5                      ; distance <= the range: selectable, red layer
    MOV r112, r110
    SUB r112, 1
    0x1225 r112, 5                      ; nearer than the band: not
    MOV r113, 4                         ; other sides standing
    EQ r100, r109, 1
    JZ r100, @p_filter
    MOV r113, 1                         ; healing: the own side standing
p_filter:
    0x121D 0, r113                      ; CmdAreaCharaNum
    0x1225 0, 5                         ; no such unit: not
    0x121B                              ; CmdAreaTerrain
    0x1229 10, 5                        ; on holy ground: not
    0x1226 int[1907], int[1908], 1      ; CmdAreaFlagPut: the own cell, no action
    0x1220 0x73                         ; CmdCellSelect
    MOV r109, r0
    LT r100, r109, 0
    JNZ r100, @p_act
    0x120F r109, r105, r106             ; CmdMapCell2Grid
    EQ r100, r105, int[1907]
    EQ r101, r106, int[1908]
    AND r100, r101
    JNZ r100, @p_dir
    0x111E r105, r106                   ; CmdCharaAtCell
    MOV r121, r0
    MOV r120, int[1901]
    0x111B r120, r121                   ; CmdCharaFaceTo
    0x1101 r120, 1071                   ; CmdCharaSlotGet
    MOV r122, r0
    CALL @strike
    0x1101 12, 1111                     ; CmdCharaSlotGet: the captain down?
    JNZ r0, @win

p_dir:
    0x1101 int[1901], 1010              ; CmdCharaSlotGet
    MOV int[1907], r0
    0x1101 int[1901], 1011              ; CmdCharaSlotGet
    MOV int[1908], r0
    0x1230 int[1907], int[1908], 0x3    ; CmdDirSelect
    MOV r109, r0
    LT r100, r109, 0
    JNZ r100, @p_skip                   ; cancelled: the unit keeps its direction
    0x111A int[1901], r109              ; CmdCharaDirSet

p_skip:
    ADD int[1901], 1
    JMP @p_next

; ---- The enemy's turn: each unit in slot order thinks by its mode, walks, attacks, turns ----
enemy_phase:
    CALL @tables
    MOV r100, int[1903]
    AND r100, -65                       ; no saves while the enemy moves (bit 0x40 off)
    67 r100                             ; CmdSysPermitSet
    MessageOn
    MessageOut "敵の番"
    MessageOff
    MOV int[1905], 8
e_next:
    GE r100, int[1905], 13
    JNZ r100, @turn
    MOV r140, int[1905]
    0x1101 r140, 1111                   ; CmdCharaSlotGet
    JNZ r0, @e_skip
    ; On holy ground a unit recovers before it acts.
    0x1101 r140, 1010                   ; CmdCharaSlotGet
    MOV r141, r0
    0x1101 r140, 1011                   ; CmdCharaSlotGet
    MOV r142, r0
    0x1204 r141, r142, r150, r151, r152, r143, r153 ; CmdMapCellInfo: r143 := the terrain
    EQ r100, r143, 10
    JZ r100, @e_think
    MOV r120, r140
    CALL @recover
e_think:
    0x1101 r140, 1028                   ; CmdCharaSlotGet: the mode
    MOV r144, r0
    EQ r100, r144, 4
    JZ r100, @e_go
    MOV r100, int[1900]
    AND r100, 1
    JNZ r100, @e_go
    MOV r144, 5                         ; the captain: mode 5 on even turns
e_go:
    0x1128 r140, r144, 1, r145, r146, r147, r148 ; CmdEnemyThink: target, motion, x, y
    0x1119 r140, r147, r148, -1, 0x40   ; CmdCharaMove
    LT r100, r145, 0
    JNZ r100, @e_face
    LE r100, r146, 0
    JNZ r100, @e_face
    0x111B r140, r145                   ; CmdCharaFaceTo
    MOV r120, r140
    MOV r121, r145
    MOV r122, r146
    CALL @strike
    0x1101 0, 1111                      ; CmdCharaSlotGet: ハル down?
    JNZ r0, @lose
    JMP @e_skip
e_face:
    0x1129 r140, r149                   ; CmdEnemyTarget
    0x111A r140, r149                   ; CmdCharaDirSet
e_skip:
    ADD int[1905], 1
    JMP @e_next

; ---- The end ----
win:
    MOV int[1902], 1
    MessageOn
    MessageOut "敵の隊長が倒れた。\n残った兵は、散り散りに逃げていった。"
    JMP @finish
lose:
    MOV int[1902], 0
    MessageOn
    MessageOut "ハルが倒れた……"
    JMP @finish
lose_time:
    MOV int[1902], 0
    MessageOn
    MessageOut "日が暮れた。\nこれ以上は戦えない。"
finish:
    67 int[1903]                        ; CmdSysPermitSet: the word as it was
    MessageOff
    0x1202 0                            ; CmdMapDisp
    0x1201                              ; CmdMapRelease
    RETF int[1902]

; ---- Leaf routines (no waits inside) ----

; r120 acts on r121 with motion r122: a healing motion heals STR + 3; an attack does STR - DEF, is
; guarded (no damage) when that is 0 or less, and is dodged when the target is quicker on every fourth
; turn-and-slot count. A unit brought to 0 goes down.
strike:
    0x1109 r122, 2010                   ; CmdMotionGet: type
    EQ r100, r0, 1
    JNZ r100, @strike_heal
    0x1101 r120, 1022                   ; CmdCharaSlotGet: STR
    MOV r124, r0
    0x1101 r121, 1023                   ; CmdCharaSlotGet: DEF
    SUB r124, r0                        ; the damage
    0x1101 r121, 1024                   ; CmdCharaSlotGet: DEX
    MOV r125, r0
    0x1101 r120, 1024                   ; CmdCharaSlotGet: DEX
    GT r100, r125, r0
    MOV r126, int[1900]
    ADD r126, r120
    MOD r126, 4
    EQ r101, r126, 0
    AND r100, r101
    JNZ r100, @strike_dodge
    GT r100, r124, 0
    JZ r100, @strike_guard
    0x1120                              ; CmdTargetClear
    0x1101 r121, 1061                   ; CmdCharaSlotGet: the target's DAMAGE motion
    0x1121 r121, r0, r124, 255, 60, 40, 7 ; CmdTargetAdd: reaction, number, effect
    0x1122 r120, r122                   ; CmdActionPlay
    0x1101 r121, 1021                   ; CmdCharaSlotGet: hit points
    MOV r127, r0
    SUB r127, r124
    GT r100, r127, 0
    JNZ r100, @strike_hp
    0x1100 r121, 1021, 0                ; CmdCharaSlotSet
    0x1100 r121, 1111, 1                ; CmdCharaSlotSet: down, drawn lying, out of the fight
    RET
strike_hp:
    0x1100 r121, 1021, r127             ; CmdCharaSlotSet
    RET
strike_guard:
    0x1120                              ; CmdTargetClear
    0x1101 r121, 1062                   ; CmdCharaSlotGet: GUARD
    0x1121 r121, r0, 0, 255, 255, 255, 7 ; CmdTargetAdd
    0x1122 r120, r122                   ; CmdActionPlay
    RET
strike_dodge:
    0x1120                              ; CmdTargetClear
    0x1101 r121, 1063                   ; CmdCharaSlotGet: DODGE
    0x1121 r121, r0, 0, 255, 255, 255, 1 ; CmdTargetAdd: the reaction only
    0x1122 r120, r122                   ; CmdActionPlay
    RET
strike_heal:
    0x1101 r120, 1022                   ; CmdCharaSlotGet: STR
    MOV r124, r0
    ADD r124, 3
    CALL @heal
    0x1120                              ; CmdTargetClear
    0x1101 r121, 1060                   ; CmdCharaSlotGet: RECOVER
    0x1121 r121, r0, r124, 90, 255, 170, 7 ; CmdTargetAdd
    0x1122 r120, r122                   ; CmdActionPlay
    RET

; r121 gains up to r124 hit points; r124 becomes the negative of what it gained (the number shown).
heal:
    0x1101 r121, 1020                   ; CmdCharaSlotGet: full hit points
    MOV r125, r0
    0x1101 r121, 1021                   ; CmdCharaSlotGet: hit points
    MOV r126, r0
    MOV r127, r0
    ADD r127, r124
    GT r100, r127, r125
    JZ r100, @heal_set
    MOV r127, r125
heal_set:
    0x1100 r121, 1021, r127             ; CmdCharaSlotSet
    SUB r126, r127
    MOV r124, r126
    RET

; The tables, read once and kept (a second read would repeat every row), are not part of a save: after
; a load in a new run they are read again. Motion 10 stands for both.
tables:
    0x1109 10, 2000                     ; CmdMotionGet: 1 when the motion exists (no box)
    JNZ r0, @tables_ok
    0x1000 "\ZD\BCHARA"                 ; CmdCharaTableLoad
    0x1001 "\ZD\BMOTION"                ; CmdMotionTableLoad
tables_ok:
    RET

; r120 recovers 8 hit points on holy ground: a reaction and a number without an actor.
recover:
    MOV r121, r120
    MOV r124, 8
    CALL @heal
    0x1120                              ; CmdTargetClear
    0x1101 r121, 1060                   ; CmdCharaSlotGet: RECOVER
    0x1121 r121, r0, r124, 90, 255, 170, 3 ; CmdTargetAdd
    0x1122 -1, 0                        ; CmdActionPlay
    RET

TAPESW = zob-tape (GNU tar)
* The tape is the TAPE environment variable: a tape device such as /dev/nst0,
* or a drive directory of cartridges (see zob-tape(1)); zob passes each drive
* directory as ZOB_DRIVE_C=/dir and so on.  The eight lines below are, in order:
* verify, list, restore, tape check, full back-up, full appended,
* modified files, modified files appended.
zob-tape verify %d
zob-tape list
zob-tape restore
zob-tape check
zob-tape backup %d %s
zob-tape backup --append %d %s
zob-tape backup --modified %d %s
zob-tape backup --modified --append %d %s

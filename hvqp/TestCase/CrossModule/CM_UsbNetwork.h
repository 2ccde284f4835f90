// USB stick mount and the board's wired network (DHCP), each done when needed.
#pragma once

// Makes the stick readable at gUsbMountPath; 0, or -1 when no USB block
// device shows up within ten one-second waits.
int Mount_USB();
// Brings eth0 up with a DHCP lease once per boot when the network is needed;
// returns 0.
int Setup_PCB_IP();

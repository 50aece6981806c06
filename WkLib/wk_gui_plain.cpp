// The untranslated table: short texts that are the same in every language
// (units, separators, protocol and format names). The console itself reads
// only entry 11, the empty text, to clear a status bar pane.
#include "catalogue/wk_gui_data.h"

const char *const wk_gui_plain_texts[WK_GUI_PLAIN_COUNT] = {
    "Veltria", "Tarnwick", "IZO", "AMS", "ORV", "HTTP", "XML", "UTF-8",
    "GMT", "UTC", "N/A", "", " ", ":", ": ", ", ",
    " - ", "/", "\\", "(", ")", "[", "]", "*",
    "%", "...", "???", "0", "1", "OK", "ms", "s",
    "min", "h", "KB", "MB", "GB", "TB", "fps", "kbps",
    "Mbps", "px", "x", "#", "+", "-", "=", "<",
    ">", "|", ";", ".", "RTSP", "RTP", "TCP", "UDP",
    "IPv4", "IPv6", "MJPEG", "MPEG-4", "H.264", "H.265", "JPEG", "PNG",
    "BMP", "AVI", "MP4", "ONVIF", "PTZ", "DNS", "NTP", "SMTP",
    "FTP", "SNMP", "SSL", "TLS", "DES", "SHA-1", "Base64", "CIF",
    "QCIF", "4CIF", "D1", "VGA", "QVGA", "SVGA", "XGA", "720p",
    "1080p", "NTSC", "PAL", "Y", "N", "ON", "OFF", "AM",
    "PM", "a.m.", "p.m.", "X", "W", "H", "R", "G",
    "B", "00", "000", "0000", "24", "60", "100", "1000",
    "localhost", "127.0.0.1", "0.0.0.0", "http://", "https://", ".xml", ".log", ".jpg",
    ".png", ".avi", ".tsv", ".txt", "Administrator", "admin",
};

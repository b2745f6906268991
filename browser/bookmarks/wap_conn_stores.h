// The browser's bookmark list and connection-set store as the WAP connection-settings server
// reads and changes them for a peer: fills wap_conn_stores() at start-up.
#pragma once

void browser_wap_conn_stores_install();

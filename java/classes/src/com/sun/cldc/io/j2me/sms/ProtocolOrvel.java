package com.sun.cldc.io.j2me.sms;

/** The maker's "com.orvel.sms" scheme: as "sms", but received addresses carry no port. */
public class ProtocolOrvel extends Protocol {
    public ProtocolOrvel() {
        isJSR120Compliant = false;
    }
}

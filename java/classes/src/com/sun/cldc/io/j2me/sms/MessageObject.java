package com.sun.cldc.io.j2me.sms;

import java.util.Date;

import javax.wireless.messaging.Message;

/** A message's fields, as receive0 fills them (the names and types are read by the native). */
class MessageObject implements Message {
    int type;
    String address;
    byte[] payloadData;
    long date;
    boolean received;

    MessageObject(int type, String address) {
        this.type = type;
        this.address = address;
    }

    void copyFrom(MessageObject m) {
        address = m.address != null ? "sms://" + m.address : null;
        payloadData = m.payloadData;
        date = m.date;
        received = true;
    }

    public String getAddress() {
        return address;
    }

    public void setAddress(String addr) {
        address = addr;
    }

    public Date getTimestamp() {
        return received ? new Date(date) : null;
    }
}

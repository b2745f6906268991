package com.sun.cldc.io.j2me.sms;

import javax.wireless.messaging.BinaryMessage;

class BinaryObject extends MessageObject implements BinaryMessage {
    BinaryObject(String address) {
        super(PrivateMessageConnection.TYPE_BINARY, address);
    }

    public byte[] getPayloadData() {
        return payloadData;
    }

    public void setPayloadData(byte[] data) {
        payloadData = data;
    }
}

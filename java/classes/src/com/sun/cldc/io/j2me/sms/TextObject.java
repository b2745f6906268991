package com.sun.cldc.io.j2me.sms;

import java.io.UnsupportedEncodingException;

import javax.wireless.messaging.TextMessage;

class TextObject extends MessageObject implements TextMessage {
    TextObject(String address) {
        super(PrivateMessageConnection.TYPE_TEXT, address);
    }

    public String getPayloadText() {
        if (payloadData == null) {
            return null;
        }
        try {
            return new String(payloadData, "UTF-8");
        } catch (UnsupportedEncodingException e) {
            return new String(payloadData);
        }
    }

    public void setPayloadText(String data) {
        if (data == null) {
            payloadData = null;
            return;
        }
        try {
            payloadData = data.getBytes("UTF-8");
        } catch (UnsupportedEncodingException e) {
            payloadData = data.getBytes();
        }
    }
}

package com.sun.cldc.io.j2me.sms;

/** The handset's SMS natives; Protocol is the connection a MIDlet sees. */
public class PrivateMessageConnection {
    static final int TYPE_TEXT = 1;
    static final int TYPE_BINARY = 2;

    static final int OK = 0;
    static final int READ = 1;
    static final int NOT_REGISTERED = 2;
    static final int FAILED = 3;
    static final int REFUSED = 4;
    static final int BUSY = 5;

    /** A received address gets ":" and the source port. */
    protected boolean isJSR120Compliant = true;

    static native int send0(String address, int sourcePort, int destinationPort, int type, byte[] payload);

    static native int receive0(PrivateMessageConnection connection, int port, Object message);

    static native int listenerRegister0(int port);

    static native int listenerWait0(int port);

    static native void listenerDestroy0(int port);

    static native int numberOfMessages0(byte[] payload, int type);

    static native int portIsAvailable0(int port);
}

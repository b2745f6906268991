package com.sun.cldc.io.j2me.events;

import java.io.IOException;
import java.io.InputStream;

/** The handset's event stream as an input stream of integers. */
public class PrivateInputStream extends InputStream {
    public PrivateInputStream() {
        open();
    }

    /** The next integer of the stream; the calling thread waits until one comes. */
    public int read() throws IOException {
        return readInt();
    }

    public native int readInt();

    public native void close() throws IOException;

    private native void open();
}

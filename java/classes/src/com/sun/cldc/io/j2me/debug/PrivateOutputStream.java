package com.sun.cldc.io.j2me.debug;

import java.io.OutputStream;

/** The handset's debug output, one byte at a time. */
public class PrivateOutputStream extends OutputStream {
    public PrivateOutputStream() {
    }

    public void write(int b) {
        putchar((char) (b & 0xff));
    }

    private static native void putchar(char c);
}

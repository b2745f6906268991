package com.sun.midp.io;

import java.io.OutputStream;

/** The emulator's console. */
public class SystemOutputStream extends OutputStream {
    public SystemOutputStream() {
    }

    public void write(int b) {
        putchar((char) (b & 0xFF));
    }

    private static native void putchar(char c);
}

package com.sun.midp.io.j2me.storage;

import java.io.IOException;

/** Whole files written in one go: a store's new image is never seen half written. */
public class MemRandomAccessStream {
    private MemRandomAccessStream() {
    }

    public static void writeAll(String name, byte[] data, int offset, int length) throws IOException {
        memWriteAll(name, data, offset, length);
    }

    private static native void memWriteAll(String name, byte[] data, int offset, int length) throws IOException;
}

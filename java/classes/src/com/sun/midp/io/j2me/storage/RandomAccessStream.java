package com.sun.midp.io.j2me.storage;

import java.io.IOException;

/** A file of the running suite in the phone's file store. */
public class RandomAccessStream {
    public static final int READ = 1;
    public static final int WRITE = 2;
    public static final int READ_WRITE = 3;

    private int handle;

    public RandomAccessStream() {
    }

    public void connect(String name, int mode) throws IOException {
        if (handle != 0) {
            throw new IOException("already connected");
        }
        handle = open(name, mode);
    }

    public int readBytes(byte[] b, int off, int len) throws IOException {
        if (handle == 0) {
            throw new IOException("not connected");
        }
        return read(handle, b, off, len);
    }

    public int getSizeOf() throws IOException {
        if (handle == 0) {
            throw new IOException("not connected");
        }
        return sizeOf(handle);
    }

    public void disconnect() throws IOException {
        if (handle != 0) {
            int h = handle;
            handle = 0;
            close(h);
        }
    }

    private static native int open(String name, int mode) throws IOException;

    private static native int read(int handle, byte[] b, int off, int len) throws IOException;

    private static native int sizeOf(int handle) throws IOException;

    private static native void close(int handle) throws IOException;
}

package com.sun.cldc.i18n.j2me;

import java.io.IOException;

import com.sun.cldc.i18n.StreamWriter;

/** Encodes through a converter of the platform. */
public class ConvWriter extends StreamWriter {
    private final int handler;

    public ConvWriter(int handler) {
        this.handler = handler;
    }

    public void write(int c) throws IOException {
        char[] buf = new char[1];
        buf[0] = (char) c;
        write(buf, 0, 1);
    }

    public void write(char[] cbuf, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > cbuf.length - len) {
            throw new IndexOutOfBoundsException();
        }
        int size = Conv.sizeOfUnicodeInByte(handler, cbuf, off, len);
        byte[] b = new byte[size];
        int n = Conv.charToByte(handler, cbuf, off, len, b, 0, size);
        out.write(b, 0, n);
    }
}

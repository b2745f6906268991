package com.sun.cldc.i18n.j2me;

import java.io.IOException;

import com.sun.cldc.i18n.StreamWriter;

public class ISO8859_1_Writer extends StreamWriter {
    // Characters outside Latin-1 have no byte and become '?'; a surrogate pair is one character.
    private static final int UNMAPPABLE = '?';

    // A high surrogate waiting for its low half.
    private boolean highPending;

    public void write(int c) throws IOException {
        char[] buf = new char[1];
        buf[0] = (char) c;
        write(buf, 0, 1);
    }

    public void write(char[] cbuf, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > cbuf.length - len) {
            throw new IndexOutOfBoundsException();
        }
        byte[] b = new byte[len + 1];
        int n = 0;
        for (int i = 0; i < len; i++) {
            char c = cbuf[off + i];
            if (highPending) {
                highPending = false;
                b[n++] = (byte) UNMAPPABLE;
                if (c >= '\udc00' && c <= '\udfff') {
                    continue;
                }
            }
            if (c >= '\ud800' && c <= '\udbff') {
                highPending = true;
            } else {
                b[n++] = (byte) (c > 0xff ? UNMAPPABLE : c);
            }
        }
        out.write(b, 0, n);
    }

    public void close() throws IOException {
        if (highPending) {
            highPending = false;
            out.write(UNMAPPABLE);
        }
        super.close();
    }
}

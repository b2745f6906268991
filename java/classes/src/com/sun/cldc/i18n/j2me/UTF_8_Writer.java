package com.sun.cldc.i18n.j2me;

import java.io.IOException;

import com.sun.cldc.i18n.StreamWriter;

public class UTF_8_Writer extends StreamWriter {
    // A high surrogate waiting for its low half, or -1.
    private int highSurrogate = -1;

    public void write(int c) throws IOException {
        char[] buf = new char[1];
        buf[0] = (char) c;
        write(buf, 0, 1);
    }

    public void write(char[] cbuf, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > cbuf.length - len) {
            throw new IndexOutOfBoundsException();
        }
        byte[] b = new byte[len * 3 + 1];
        int n = 0;
        for (int i = 0; i < len; i++) {
            int c = cbuf[off + i];
            if (highSurrogate >= 0) {
                int high = highSurrogate;
                highSurrogate = -1;
                if (c >= 0xdc00 && c <= 0xdfff) {
                    int cp = 0x10000 + ((high - 0xd800) << 10) + (c - 0xdc00);
                    b[n++] = (byte) (0xf0 | (cp >> 18));
                    b[n++] = (byte) (0x80 | ((cp >> 12) & 0x3f));
                    b[n++] = (byte) (0x80 | ((cp >> 6) & 0x3f));
                    b[n++] = (byte) (0x80 | (cp & 0x3f));
                    continue;
                }
                b[n++] = (byte) '?';
            }
            if (c < 0x80) {
                b[n++] = (byte) c;
            } else if (c < 0x800) {
                b[n++] = (byte) (0xc0 | (c >> 6));
                b[n++] = (byte) (0x80 | (c & 0x3f));
            } else if (c >= 0xd800 && c <= 0xdbff) {
                highSurrogate = c;
            } else if (c >= 0xdc00 && c <= 0xdfff) {
                // A lone low surrogate has no encoding: '?' stands in.
                b[n++] = (byte) '?';
            } else {
                b[n++] = (byte) (0xe0 | (c >> 12));
                b[n++] = (byte) (0x80 | ((c >> 6) & 0x3f));
                b[n++] = (byte) (0x80 | (c & 0x3f));
            }
        }
        out.write(b, 0, n);
    }

    public void close() throws IOException {
        if (highSurrogate >= 0) {
            highSurrogate = -1;
            out.write('?');
        }
        super.close();
    }
}

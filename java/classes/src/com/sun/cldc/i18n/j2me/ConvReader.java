package com.sun.cldc.i18n.j2me;

import java.io.IOException;

import com.sun.cldc.i18n.StreamReader;

/** Decodes through a converter of the platform. */
public class ConvReader extends StreamReader {
    private final int handler;

    public ConvReader(int handler) {
        this.handler = handler;
    }

    public int read(char[] cbuf, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > cbuf.length - len) {
            throw new IndexOutOfBoundsException();
        }
        if (len == 0) {
            return 0;
        }
        int max = Math.max(1, Conv.getMaxByteLength(handler));
        byte[] b = new byte[max];
        char[] c = new char[2];
        int n = 0;
        while (n < len) {
            if (n > 0 && in.available() <= 0) {
                break;
            }
            // Gathers bytes until they make a character (or the longest sequence is reached).
            int got = 0;
            int chars = 0;
            while (got < max && chars == 0) {
                int x = in.read();
                if (x < 0) {
                    break;
                }
                b[got++] = (byte) x;
                chars = Conv.byteToChar(handler, b, 0, got, c, 0, 2);
            }
            if (got == 0) {
                break;
            }
            if (chars == 0) {
                c[0] = '\ufffd';
                chars = 1;
            }
            cbuf[off + n++] = c[0];
            if (chars > 1 && n < len) {
                cbuf[off + n++] = c[1];
            }
        }
        return n == 0 ? -1 : n;
    }
}

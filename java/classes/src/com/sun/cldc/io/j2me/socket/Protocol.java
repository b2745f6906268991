package com.sun.cldc.io.j2me.socket;

import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

import javax.microedition.io.StreamConnection;

import com.sun.cldc.io.ConnectionBaseInterface;

/**
 * The handset's one network pipe: a whole HTTP request is written, then the whole response
 * is read back. One connection at a time.
 */
public class Protocol implements ConnectionBaseInterface, StreamConnection {
    private boolean open;

    private static native int open0(String name);

    private static native int read0(byte[] b, int off, int len);

    private static native int write0(byte[] b, int off, int len);

    private static native int available0();

    private static native int close0();

    private static native void registerCleanup();

    public javax.microedition.io.Connection openPrim(String name, int mode, boolean timeouts) throws IOException {
        if (!name.startsWith("//")) {
            throw new IllegalArgumentException("bad socket name");
        }
        open0(name);
        open = true;
        registerCleanup();
        return this;
    }

    private void check() throws IOException {
        if (!open) {
            throw new IOException("connection closed");
        }
    }

    public int read(byte[] b, int off, int len) throws IOException {
        check();
        if (len == 0) {
            return 0;
        }
        int n;
        // 0 means the answer is not there yet: the native has waited, so ask again.
        while ((n = read0(b, off, len)) == 0) {
        }
        return n;
    }

    public void write(byte[] b, int off, int len) throws IOException {
        check();
        while (len > 0) {
            int n = write0(b, off, len);
            off += n;
            len -= n;
        }
    }

    public int available() throws IOException {
        check();
        return available0();
    }

    public InputStream openInputStream() throws IOException {
        check();
        return new InputStream() {
            public int read() throws IOException {
                byte[] one = new byte[1];
                int n = Protocol.this.read(one, 0, 1);
                return n < 0 ? -1 : one[0] & 0xff;
            }

            public int read(byte[] b, int off, int len) throws IOException {
                if (off < 0 || len < 0 || off + len > b.length) {
                    throw new IndexOutOfBoundsException();
                }
                return Protocol.this.read(b, off, len);
            }

            public int available() throws IOException {
                return Protocol.this.available();
            }
        };
    }

    public DataInputStream openDataInputStream() throws IOException {
        return new DataInputStream(openInputStream());
    }

    public OutputStream openOutputStream() throws IOException {
        check();
        return new OutputStream() {
            public void write(int b) throws IOException {
                byte[] one = new byte[] {(byte) b};
                Protocol.this.write(one, 0, 1);
            }

            public void write(byte[] b, int off, int len) throws IOException {
                if (off < 0 || len < 0 || off + len > b.length) {
                    throw new IndexOutOfBoundsException();
                }
                Protocol.this.write(b, off, len);
            }
        };
    }

    public DataOutputStream openDataOutputStream() throws IOException {
        return new DataOutputStream(openOutputStream());
    }

    public void close() throws IOException {
        if (open) {
            open = false;
            close0();
        }
    }
}

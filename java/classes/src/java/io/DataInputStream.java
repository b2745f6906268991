package java.io;

public class DataInputStream extends InputStream implements DataInput {
    protected InputStream in;

    public DataInputStream(InputStream in) {
        this.in = in;
    }

    public int read() throws IOException {
        return in.read();
    }

    public final int read(byte[] b) throws IOException {
        return in.read(b, 0, b.length);
    }

    public final int read(byte[] b, int off, int len) throws IOException {
        return in.read(b, off, len);
    }

    public final void readFully(byte[] b) throws IOException {
        readFully(b, 0, b.length);
    }

    public final void readFully(byte[] b, int off, int len) throws IOException {
        if (len < 0) {
            throw new IndexOutOfBoundsException();
        }
        int n = 0;
        while (n < len) {
            int count = in.read(b, off + n, len - n);
            if (count < 0) {
                throw new EOFException();
            }
            n += count;
        }
    }

    public final int skipBytes(int n) throws IOException {
        int total = 0;
        while (total < n) {
            int cur = (int) in.skip(n - total);
            if (cur <= 0) {
                // skip may stop short without reaching the end; read tells which.
                if (in.read() < 0) {
                    break;
                }
                cur = 1;
            }
            total += cur;
        }
        return total;
    }

    private int next() throws IOException {
        int ch = in.read();
        if (ch < 0) {
            throw new EOFException();
        }
        return ch;
    }

    public final boolean readBoolean() throws IOException {
        return next() != 0;
    }

    public final byte readByte() throws IOException {
        return (byte) next();
    }

    public final int readUnsignedByte() throws IOException {
        return next();
    }

    public final short readShort() throws IOException {
        int ch1 = next();
        int ch2 = next();
        return (short) ((ch1 << 8) + ch2);
    }

    public final int readUnsignedShort() throws IOException {
        int ch1 = next();
        int ch2 = next();
        return (ch1 << 8) + ch2;
    }

    public final char readChar() throws IOException {
        int ch1 = next();
        int ch2 = next();
        return (char) ((ch1 << 8) + ch2);
    }

    public final int readInt() throws IOException {
        int ch1 = next();
        int ch2 = next();
        int ch3 = next();
        int ch4 = next();
        return (ch1 << 24) + (ch2 << 16) + (ch3 << 8) + ch4;
    }

    public final long readLong() throws IOException {
        return ((long) readInt() << 32) + (readInt() & 0xFFFFFFFFL);
    }

    public final String readUTF() throws IOException {
        return readUTF(this);
    }

    public static final String readUTF(DataInput in) throws IOException {
        int length = in.readUnsignedShort();
        byte[] utf = new byte[length];
        in.readFully(utf, 0, length);
        // Modified UTF-8: one, two or three bytes per character, never four.
        char[] text = new char[length];
        int chars = 0;
        int at = 0;
        while (at < length) {
            int lead = utf[at] & 0xff;
            int size = lead < 0x80 ? 1 : (lead & 0xe0) == 0xc0 ? 2 : (lead & 0xf0) == 0xe0 ? 3 : 0;
            if (size == 0 || at + size > length) {
                throw new UTFDataFormatException();
            }
            int c = size == 1 ? lead : size == 2 ? lead & 0x1f : lead & 0x0f;
            for (int k = 1; k < size; k++) {
                int next = utf[at + k] & 0xff;
                if ((next & 0xc0) != 0x80) {
                    throw new UTFDataFormatException();
                }
                c = (c << 6) | (next & 0x3f);
            }
            text[chars++] = (char) c;
            at += size;
        }
        return new String(text, 0, chars);
    }

    public long skip(long n) throws IOException {
        return in.skip(n);
    }

    public int available() throws IOException {
        return in.available();
    }

    public void close() throws IOException {
        in.close();
    }

    public synchronized void mark(int readlimit) {
        in.mark(readlimit);
    }

    public synchronized void reset() throws IOException {
        in.reset();
    }

    public boolean markSupported() {
        return in.markSupported();
    }
}

package java.io;

public class DataOutputStream extends OutputStream implements DataOutput {
    protected OutputStream out;

    public DataOutputStream(OutputStream out) {
        this.out = out;
    }

    public synchronized void write(int b) throws IOException {
        out.write(b);
    }

    public synchronized void write(byte[] b, int off, int len) throws IOException {
        out.write(b, off, len);
    }

    public void flush() throws IOException {
        out.flush();
    }

    public void close() throws IOException {
        out.close();
    }

    public final void writeBoolean(boolean v) throws IOException {
        out.write(v ? 1 : 0);
    }

    public final void writeByte(int v) throws IOException {
        out.write(v);
    }

    public final void writeShort(int v) throws IOException {
        out.write((v >>> 8) & 0xFF);
        out.write(v & 0xFF);
    }

    public final void writeChar(int v) throws IOException {
        out.write((v >>> 8) & 0xFF);
        out.write(v & 0xFF);
    }

    public final void writeInt(int v) throws IOException {
        out.write((v >>> 24) & 0xFF);
        out.write((v >>> 16) & 0xFF);
        out.write((v >>> 8) & 0xFF);
        out.write(v & 0xFF);
    }

    public final void writeLong(long v) throws IOException {
        writeInt((int) (v >>> 32));
        writeInt((int) v);
    }

    public final void writeChars(String s) throws IOException {
        int len = s.length();
        for (int i = 0; i < len; i++) {
            writeChar(s.charAt(i));
        }
    }

    public final void writeUTF(String str) throws IOException {
        int n = str.length();
        // Two bytes of length, then at most three bytes a character.
        byte[] utf = new byte[2 + 3 * n];
        int at = 2;
        for (int i = 0; i < n; i++) {
            char c = str.charAt(i);
            if (c != 0 && c < 0x80) {
                utf[at++] = (byte) c;
            } else if (c < 0x800) {
                // The null character takes two bytes, so the text never holds a zero byte.
                utf[at++] = (byte) (0xc0 | (c >> 6));
                utf[at++] = (byte) (0x80 | (c & 0x3f));
            } else {
                utf[at++] = (byte) (0xe0 | (c >> 12));
                utf[at++] = (byte) (0x80 | ((c >> 6) & 0x3f));
                utf[at++] = (byte) (0x80 | (c & 0x3f));
            }
        }
        int length = at - 2;
        if (length > 0xffff) {
            throw new UTFDataFormatException();
        }
        utf[0] = (byte) (length >> 8);
        utf[1] = (byte) length;
        out.write(utf, 0, at);
    }
}

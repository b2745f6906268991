import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.EOFException;
import java.io.IOException;
import java.io.UTFDataFormatException;

// The bytes DataOutputStream writes, read back by DataInputStream; the byte-array streams.
public class DataStreams {
    static String hex(byte[] b) {
        StringBuffer s = new StringBuffer();
        for (int i = 0; i < b.length; i++) {
            String h = Integer.toHexString(b[i] & 0xff);
            s.append(h.length() == 1 ? "0" : "").append(h).append(i + 1 < b.length ? " " : "");
        }
        return s.toString();
    }

    static String codes(String s) {
        StringBuffer b = new StringBuffer();
        for (int i = 0; i < s.length(); i++) {
            b.append(Integer.toHexString(s.charAt(i))).append(i + 1 < s.length() ? "," : "");
        }
        return b.toString();
    }

    static final String[] TEXTS = { "", "plain", "A\u0000B", "\u007f\u0080\u07ff\u0800\uffff", "\u00e9t\u00e9 \u20ac",
        "\ud83d\ude00" };

    public static void main(String[] args) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        DataOutputStream out = new DataOutputStream(bytes);
        out.writeBoolean(true);
        out.writeBoolean(false);
        out.writeByte(-1);
        out.writeByte(0x1ff);
        out.writeShort(-2);
        out.writeShort(0x12345);
        out.writeChar(0xfeff);
        out.writeInt(0x80000000);
        out.writeInt(-123456789);
        out.writeLong(0x0102030405060708L);
        out.writeLong(Long.MIN_VALUE);
        out.writeChars("Az\u20ac");
        out.write(new byte[] { 9, 8, 7, 6 }, 1, 2);
        out.write(200);
        out.flush();
        System.out.println(bytes.size() + ": " + hex(bytes.toByteArray()));

        DataInputStream in = new DataInputStream(new ByteArrayInputStream(bytes.toByteArray()));
        System.out.println(in.readBoolean() + " " + in.readBoolean() + " " + in.readByte() + " " + in.readUnsignedByte()
            + " " + in.readShort() + " " + in.readUnsignedShort() + " " + Integer.toHexString(in.readChar()) + " "
            + in.readInt() + " " + in.readInt() + " " + Long.toString(in.readLong(), 16) + " " + in.readLong() + " "
            + codes("" + in.readChar() + in.readChar() + in.readChar()) + " available " + in.available());
        byte[] rest = new byte[3];
        in.readFully(rest);
        System.out.println(hex(rest) + " then " + in.read());
        try {
            in.readInt();
            System.out.println("no EOF");
        } catch (EOFException e) {
            System.out.println("EOFException");
        }

        for (int i = 0; i < TEXTS.length; i++) {
            ByteArrayOutputStream b = new ByteArrayOutputStream();
            DataOutputStream d = new DataOutputStream(b);
            d.writeUTF(TEXTS[i]);
            byte[] enc = b.toByteArray();
            String back = new DataInputStream(new ByteArrayInputStream(enc)).readUTF();
            System.out.println("utf " + codes(TEXTS[i]) + ": " + hex(enc) + " back " + back.equals(TEXTS[i]));
        }
        byte[][] broken = {
            { 0, 2, (byte) 0xc3 },
            { 0, 2, (byte) 0xc3, 0x41 },
            { 0, 1, (byte) 0x80 },
            { 0, 3, (byte) 0xe2, (byte) 0x82, 0x41 },
            { 0, 1, (byte) 0xf0 },
        };
        for (int i = 0; i < broken.length; i++) {
            try {
                String s = DataInputStream.readUTF(new DataInputStream(new ByteArrayInputStream(broken[i])));
                System.out.println("broken " + i + " read " + codes(s));
            } catch (UTFDataFormatException e) {
                System.out.println("broken " + i + " UTFDataFormatException");
            } catch (EOFException e) {
                System.out.println("broken " + i + " EOFException");
            }
        }
        // 40000 two-byte characters are more than writeUTF's 65535 bytes.
        StringBuffer big = new StringBuffer();
        for (int i = 0; i < 40000; i++) {
            big.append('\u00e9');
        }
        try {
            new DataOutputStream(new ByteArrayOutputStream()).writeUTF(big.toString());
            System.out.println("long string written");
        } catch (UTFDataFormatException e) {
            System.out.println("long string UTFDataFormatException");
        }

        byte[] data = { 10, 20, 30, 40, 50, 60, 70, 80 };
        ByteArrayInputStream bin = new ByteArrayInputStream(data, 2, 4);
        System.out.println("window " + bin.available() + " " + bin.read() + " skip " + bin.skip(1) + " " + bin.read()
            + " mark " + bin.markSupported());
        bin.mark(0);
        System.out.println(bin.read() + " " + bin.read() + " " + bin.available());
        bin.reset();
        byte[] two = new byte[5];
        System.out.println("after reset " + bin.read(two, 1, 4) + " " + hex(two) + " " + bin.read(two, 0, 1) + " "
            + bin.skip(5) + " " + bin.read(two, 0, 0));
        ByteArrayInputStream all = new ByteArrayInputStream(data);
        System.out.println("skip past end " + all.skip(100) + " " + all.available() + " " + all.read());
        all.reset();
        System.out.println("reset to start " + all.read());
        DataInputStream ds = new DataInputStream(new ByteArrayInputStream(data));
        System.out.println("skipBytes " + ds.skipBytes(3) + " " + ds.read() + " " + ds.skipBytes(10) + " " + ds.read());

        ByteArrayOutputStream grow = new ByteArrayOutputStream(1);
        for (int i = 0; i < 100; i++) {
            grow.write(i);
        }
        grow.write(data, 6, 2);
        System.out.println("grown " + grow.size() + " last " + grow.toByteArray()[101]);
        grow.reset();
        grow.write(data, 0, 3);
        System.out.println("after reset " + grow.size() + " " + hex(grow.toByteArray()));
        ByteArrayOutputStream text = new ByteArrayOutputStream();
        text.write(new byte[] { 'h', 'i', '!' }, 0, 3);
        System.out.println("toString " + text.toString());
        try {
            grow.write(data, 7, 2);
            System.out.println("no exception");
        } catch (IndexOutOfBoundsException e) {
            System.out.println("IndexOutOfBoundsException");
        }
    }
}

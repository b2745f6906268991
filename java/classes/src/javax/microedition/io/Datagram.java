package javax.microedition.io;

import java.io.DataInput;
import java.io.DataOutput;
import java.io.IOException;

public interface Datagram extends DataInput, DataOutput {
    public abstract String getAddress();

    public abstract byte[] getData();

    public abstract int getLength();

    public abstract int getOffset();

    public abstract void setAddress(String addr) throws IOException;

    public abstract void setAddress(Datagram reference);

    public abstract void setLength(int len);

    public abstract void setData(byte[] buffer, int offset, int len);

    public abstract void reset();
}

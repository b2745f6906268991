package com.sun.cldc.io.j2me.sms;

import java.io.IOException;
import java.io.InterruptedIOException;

import javax.microedition.io.Connection;
import javax.wireless.messaging.BinaryMessage;
import javax.wireless.messaging.Message;
import javax.wireless.messaging.MessageConnection;
import javax.wireless.messaging.MessageListener;
import javax.wireless.messaging.TextMessage;

import com.sun.cldc.io.ConnectionBaseInterface;

/** "sms://number[:port]" sends; "sms://:port" also receives on the port. */
public class Protocol extends PrivateMessageConnection implements ConnectionBaseInterface, MessageConnection {
    private String host;
    private int port = -1;
    private boolean server;
    private boolean open;
    private MessageListener listener;
    private Thread listenerThread;
    // Messages the listener thread was told of and receive() has not read yet.
    private int pending;

    public Connection openPrim(String name, int mode, boolean timeouts) throws IOException {
        if (!name.startsWith("//")) {
            throw new IllegalArgumentException("Invalid SMS address");
        }
        int colon = name.indexOf(':', 2);
        host = colon < 0 ? name.substring(2) : name.substring(2, colon);
        if (colon >= 0) {
            port = parsePort(name.substring(colon + 1));
        }
        server = host.length() == 0;
        if (server) {
            if (port < 0) {
                throw new IllegalArgumentException("Port missing");
            }
            if (portIsAvailable0(port) == 0 || listenerRegister0(port) != READ) {
                throw new IOException("Port " + port + " is not available");
            }
        } else if (!validNumber(host)) {
            throw new IllegalArgumentException("Invalid SMS number");
        }
        open = true;
        return this;
    }

    private static int parsePort(String s) {
        if (s.length() == 0 || s.length() > 5) {
            throw new IllegalArgumentException("Invalid port");
        }
        int v = 0;
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c < '0' || c > '9') {
                throw new IllegalArgumentException("Invalid port");
            }
            v = v * 10 + (c - '0');
        }
        if (v > 65535) {
            throw new IllegalArgumentException("Invalid port");
        }
        return v;
    }

    private static boolean validNumber(String s) {
        if (s.length() == 0) {
            return false;
        }
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (!((c >= '0' && c <= '9') || (c == '+' && i == 0))) {
                return false;
            }
        }
        return true;
    }

    private void ensureOpen() throws IOException {
        if (!open) {
            throw new IOException("Connection closed");
        }
    }

    public Message newMessage(String type) {
        String address = server ? null : "sms://" + host + (port >= 0 ? ":" + port : "");
        return newMessage(type, address);
    }

    public Message newMessage(String type, String address) {
        if (TEXT_MESSAGE.equals(type)) {
            return new TextObject(address);
        }
        if (BINARY_MESSAGE.equals(type)) {
            return new BinaryObject(address);
        }
        throw new IllegalArgumentException("Message type not supported");
    }

    private static byte[] payloadOf(Message m) {
        byte[] p = ((MessageObject) m).payloadData;
        return p != null ? p : new byte[0];
    }

    private static int typeOf(Message m) {
        if (m instanceof TextMessage) {
            return TYPE_TEXT;
        }
        if (m instanceof BinaryMessage) {
            return TYPE_BINARY;
        }
        throw new IllegalArgumentException("Message type not supported");
    }

    public void send(Message msg) throws IOException, InterruptedIOException {
        if (msg == null) {
            throw new NullPointerException();
        }
        ensureOpen();
        int type = typeOf(msg);
        String address = msg.getAddress();
        if (address == null || !address.startsWith("sms://")) {
            throw new IllegalArgumentException("Invalid SMS address");
        }
        String rest = address.substring(6);
        int colon = rest.indexOf(':');
        String number = colon < 0 ? rest : rest.substring(0, colon);
        int destination = colon < 0 ? 0 : parsePort(rest.substring(colon + 1));
        if (!validNumber(number)) {
            throw new IllegalArgumentException("Invalid SMS number");
        }
        byte[] payload = payloadOf(msg);
        int source = server ? port : 0;
        int r = send0(number, source, destination, type, payload);
        // The first call only asks; once agreed, the second sends.
        if (r == OK) {
            r = send0(number, source, destination, type, payload);
        }
        if (r == OK || r == READ) {
            return;
        }
        if (r == REFUSED) {
            throw new SecurityException("Sending refused");
        }
        throw new IOException("Sending failed");
    }

    private Message read() throws IOException {
        MessageObject raw = new MessageObject(0, null);
        if (receive0(this, port, raw) != READ) {
            throw new IOException("No message");
        }
        MessageObject m = raw.type == TYPE_BINARY ? (MessageObject) new BinaryObject(null) : new TextObject(null);
        m.copyFrom(raw);
        return m;
    }

    public Message receive() throws IOException, InterruptedIOException {
        ensureOpen();
        if (!server) {
            throw new IOException("Not a server connection");
        }
        synchronized (this) {
            if (listenerThread != null) {
                while (pending == 0 && open) {
                    try {
                        wait();
                    } catch (InterruptedException e) {
                        throw new InterruptedIOException();
                    }
                }
                if (!open) {
                    throw new InterruptedIOException("Connection closed");
                }
                pending--;
                return read();
            }
        }
        while (true) {
            int r = listenerWait0(port);
            if (r == READ) {
                return read();
            }
            if (r == NOT_REGISTERED || !open) {
                throw new InterruptedIOException("Connection closed");
            }
        }
    }

    public void setMessageListener(MessageListener l) throws IOException {
        ensureOpen();
        if (!server && l != null) {
            throw new IOException("Not a server connection");
        }
        listener = l;
        if (l == null || listenerThread != null) {
            return;
        }
        listenerThread = new Thread() {
            public void run() {
                listen();
            }
        };
        listenerThread.start();
    }

    private void listen() {
        while (open) {
            int r = listenerWait0(port);
            if (r == NOT_REGISTERED) {
                return;
            }
            if (r != READ) {
                continue;
            }
            MessageListener l;
            synchronized (this) {
                pending++;
                notifyAll();
                l = listener;
            }
            if (l != null) {
                l.notifyIncomingMessage(this);
            }
        }
    }

    public int numberOfSegments(Message msg) {
        if (msg == null) {
            throw new NullPointerException();
        }
        return numberOfMessages0(payloadOf(msg), typeOf(msg));
    }

    public void close() throws IOException {
        if (!open) {
            return;
        }
        synchronized (this) {
            open = false;
            notifyAll();
        }
        if (server) {
            listenerDestroy0(port);
        }
    }
}

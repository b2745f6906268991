import java.io.IOException;

import javax.microedition.io.Connector;
import javax.microedition.midlet.MIDlet;
import javax.wireless.messaging.Message;
import javax.wireless.messaging.MessageConnection;
import javax.wireless.messaging.TextMessage;

/**
 * The handler of the suite's "Orvel-SMS-Handler-1" port 5002: opens it and prints every message
 * that waits there (sender and text), until none comes within "Push-Wait" ms; "no message" when
 * there was none.
 */
public class PushMidlet extends MIDlet {
    private MessageConnection connection;
    private int read;

    protected void startApp() {
        try {
            connection = (MessageConnection) Connector.open("sms://:5002");
        } catch (IOException e) {
            System.out.println("push exception " + e.getMessage());
            notifyDestroyed();
            return;
        }
        System.out.println("push listening");
        Thread reader = new Thread() {
            public void run() {
                while (true) {
                    try {
                        Message m = connection.receive();
                        System.out.println("push from " + m.getAddress());
                        System.out.println("push text " + ((TextMessage) m).getPayloadText());
                    } catch (IOException e) {
                        return;  // the connection closed
                    }
                    synchronized (PushMidlet.this) {
                        read++;
                        PushMidlet.this.notify();
                    }
                }
            }
        };
        reader.start();
        synchronized (this) {
            int wait = Integer.parseInt(getAppProperty("Push-Wait").trim());
            long end = System.currentTimeMillis() + wait;
            int seen = 0;
            for (long left = wait; left > 0; left = end - System.currentTimeMillis()) {
                try {
                    wait(left);
                } catch (InterruptedException e) {
                    break;
                }
                if (read != seen) {
                    seen = read;
                    end = System.currentTimeMillis() + wait;
                }
            }
            if (read == 0) {
                System.out.println("no message");
            }
        }
        try {
            connection.close();
        } catch (IOException e) {
            System.out.println("close failed");
        }
        System.out.println("push done");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}

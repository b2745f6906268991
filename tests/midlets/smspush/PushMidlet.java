import java.io.IOException;

import javax.microedition.io.Connector;
import javax.microedition.midlet.MIDlet;
import javax.wireless.messaging.Message;
import javax.wireless.messaging.MessageConnection;
import javax.wireless.messaging.TextMessage;

/**
 * The handler of the suite's "Orvel-SMS-Handler-1" port 5002: opens it and prints the message
 * that waits there (sender and text), or "no message" when none comes within "Push-Wait" ms.
 */
public class PushMidlet extends MIDlet {
    private MessageConnection connection;
    private boolean read;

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
                try {
                    Message m = connection.receive();
                    System.out.println("push from " + m.getAddress());
                    System.out.println("push text " + ((TextMessage) m).getPayloadText());
                } catch (IOException e) {
                    return;
                }
                synchronized (PushMidlet.this) {
                    read = true;
                    PushMidlet.this.notify();
                }
            }
        };
        reader.start();
        synchronized (this) {
            long end = System.currentTimeMillis() + Integer.parseInt(getAppProperty("Push-Wait").trim());
            while (!read && System.currentTimeMillis() < end) {
                try {
                    wait(end - System.currentTimeMillis());
                } catch (InterruptedException e) {
                    break;
                }
            }
            if (!read) {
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

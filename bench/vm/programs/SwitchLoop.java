// A little bytecode interpreter: a switch over opcodes held in an int array.
public class SwitchLoop {
    static final int PUSH = 0, LOAD = 1, STORE = 2, ADD = 3, SUB = 4, MUL = 5, AND = 6, DUP = 7, JNZ = 8, HALT = 9;

    static int run(int[] prog, int[] stack, int[] regs) {
        int pc = 0, sp = 0;
        for (;;) {
            switch (prog[pc++]) {
                case PUSH: stack[sp++] = prog[pc++]; break;
                case LOAD: stack[sp++] = regs[prog[pc++]]; break;
                case STORE: regs[prog[pc++]] = stack[--sp]; break;
                case ADD: sp--; stack[sp - 1] += stack[sp]; break;
                case SUB: sp--; stack[sp - 1] -= stack[sp]; break;
                case MUL: sp--; stack[sp - 1] *= stack[sp]; break;
                case AND: sp--; stack[sp - 1] &= stack[sp]; break;
                case DUP: stack[sp] = stack[sp - 1]; sp++; break;
                case JNZ: { int to = prog[pc++]; if (stack[--sp] != 0) pc = to; break; }
                case HALT: return stack[sp - 1];
                default: return -1;
            }
        }
    }

    public static void main(String[] args) {
        // r0 = 1, r1 = n; do { r0 = (r0 * 3 + r1) & 0xffff; } while (--r1 != 0)
        int[] prog = {
            PUSH, 1, STORE, 0, PUSH, 6000000, STORE, 1,
            LOAD, 0, PUSH, 3, MUL, LOAD, 1, ADD, PUSH, 0xffff, AND, STORE, 0,  // 8
            LOAD, 1, PUSH, 1, SUB, DUP, STORE, 1, JNZ, 8,
            LOAD, 0, HALT,
        };
        System.out.println("result " + run(prog, new int[16], new int[4]));
    }
}

import sys, math, subprocess, re, os
# plan.py NAME PREFIX_SCRIPT BATTLE_START BATTLE_END TAIL_FILE FRAMES ITER
name, prefix, bstart, bend, tailf, frames, iters = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], int(sys.argv[6]), int(sys.argv[7])
extra = sys.argv[8:]  # extra velmarch args e.g. no --new-game handled in run
pre=[]
for l in open(prefix).read().split('\n'):
    if l and l[0].isdigit() and int(l.split()[0])>=bstart: break
    pre.append(l)
tail=open(tailf).read().split('\n') if tailf!='-' else []
P=60
blocks=list(range(bstart,bend,P))
aims={t:(78,100) for t in blocks}
statef=f'/tmp/fight/{name}.aims'
if os.path.exists(statef):
    for l in open(statef):
        t,a,b=map(int,l.split()); aims[t]=(a,b)
def script():
    out=list(pre)
    for t in blocks:
        lx,ly=aims[t]
        out += [f"{t} lx {lx}", f"{t} ly {ly}", f"{t+2} lx 0", f"{t+2} ly 0"]
        for k in (6,14): out += [f"{t+k} b 1", f"{t+k+1} b 0"]
    return out+tail
def run():
    s=f'/tmp/fight/{name}.txt'
    open(s,'w').write('\n'.join(script())+'\n')
    env=dict(os.environ, VM_DBG_CHARS='1', XDG_DATA_HOME=subprocess.check_output(['mktemp','-d']).decode().strip())
    args=['/work/wt/fight/build/gcc/velmarch','--headless','--frames',str(frames),'--input-script',s,'--trace',f'/tmp/fight/{name}.log']+extra
    subprocess.run(args,env=env,stdout=subprocess.DEVNULL,stderr=subprocess.DEVNULL)
def parse():
    mons=set(); dead=set(); C={}; K={}; L={}
    for l in open(f'/tmp/fight/{name}.log'):
        p=l.split()
        if not p: continue
        if p[0]=='E' and len(p)>4 and p[2]=='chara' and p[3]=='create' and p[5].startswith('Wv_'): mons.add(p[4])
        elif p[0]=='C':
            C.setdefault(int(p[1]),[]).append((p[2],float(p[3]),float(p[4]),float(p[7])))
        elif p[0]=='K': K[int(p[1])]=float(p[3])
        elif p[0][0].isdigit() and len(p)==5: L[int(p[0])]=(float(p[1]),float(p[2]))
    return mons,C,K,L
def want(t, mons, C, K, L):
    f=t-t%10
    if f not in C or t not in L or f not in K: return None
    lx0,ly0=L[t]
    best=None
    for (i,x,y,hp) in C[f]:
        if i in mons and hp>0:
            d=math.hypot(x-lx0,y-ly0)
            if best is None or d<best[0]: best=(d,x-lx0,y-ly0)
    if best is None or best[0]>4.0: return (78,100)
    cam=K[f]; dx,dy=best[1]/best[0],best[2]/best[0]
    c,s=math.cos(-cam),math.sin(-cam)
    sx,sy=dx*c-dy*s, dx*s+dy*c
    return (int(round(sx*100)), int(round(sy*100)))
for it in range(iters):
    run()
    mons,C,K,L=parse()
    changed=None
    for t in blocks:
        w=want(t,mons,C,K,L)
        if w is None: continue
        a=aims[t]
        ang=lambda v: math.atan2(v[1],v[0])
        diff=abs((ang(w)-ang(a)+math.pi)%(2*math.pi)-math.pi)
        if diff>0.35:
            if changed is None: changed=t
            aims[t]=w
    with open(statef,'w') as f:
        for t in blocks: f.write(f"{t} {aims[t][0]} {aims[t][1]}\n")
    ev=[l.strip() for l in open(f'/tmp/fight/{name}.log') if l.startswith('E') and (' dead ' in l or 'gameover' in l)]
    print(it, 'first change', changed, ev, flush=True)
    if changed is None: break

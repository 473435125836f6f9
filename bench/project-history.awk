# Writes a git fast-import stream of a history shaped like a project's: a main line with topic
# branches forked from it (some from older commits), merged back after a few to a few dozen
# commits, a maintenance branch merged forward now and then, topics that merge main into
# themselves, a few octopus merges, author dates older than commit dates on rebased topics, and
# topics left unmerged at the end.
function rnd(n) { return int(rand() * n) }
function header(ref, message,    at) {
  mark++
  clock += 30 + rnd(600)
  at = clock
  printf "commit %s\nmark :%d\n", ref, mark
  # Rebased work: written earlier than it was committed.
  printf "author Dev%d <dev%d@example.com> %d +0%d00\n", rnd(300), rnd(300), at - (rnd(8) == 0 ? rnd(400000) : 0), rnd(10)
  printf "committer Dev%d <dev%d@example.com> %d +0000\n", rnd(40), rnd(40), at
  printf "data %d\n%s\n", length(message), message
}
function touch(    path, content) {
  path = sprintf("src/m%02d/f%03d.c", rnd(40), rnd(250))
  content = "change " mark "\n"
  printf "M 100644 inline %s\ndata %d\n%s\n", path, length(content), content
}
BEGIN {
  srand(7)
  clock = 1500000000
  total = commits + 0
  topics = 0
  made = 0
  # main starts with a root commit
  header("refs/heads/main", "Initial import")
  touch(); made++
  main_tip = mark; main_hist[++main_len] = mark
  maint_tip = 0
  while (made < total) {
    r = rnd(100)
    if (topics < 12 && r < 12) {
      # a new topic, from main's tip or from one of its last 300 commits
      t = ++topic_seq
      back = rnd(4) == 0 ? rnd(main_len < 300 ? main_len : 300) : 0
      topic_base[t] = main_hist[main_len - back]
      topic_tip[t] = 0
      topic_goal[t] = 1 + rnd(rnd(5) == 0 ? 60 : 12)
      topic_count[t] = 0
      active[++topics] = t
      continue
    }
    if (topics > 0 && r < 62) {
      k = 1 + rnd(topics); t = active[k]
      if (topic_count[t] >= topic_goal[t]) {
        # merged into main, or (rarely) two topics at once, or left unmerged
        if (rnd(40) == 0 && topics > 1) {
          k2 = (k % topics) + 1; t2 = active[k2]
          if (topic_tip[t2] > 0) {
            header("refs/heads/main", "Merge branches 'topic/" t "' and 'topic/" t2 "'")
            printf "from :%d\nmerge :%d\nmerge :%d\n", main_tip, topic_tip[t], topic_tip[t2]
            made++; main_tip = mark; main_hist[++main_len] = mark
            printf "reset refs/heads/topic/%d\nfrom 0000000000000000000000000000000000000000\n\n", t2
            drop(k2); if (k2 < k) k--
          }
        }
        if (rnd(60) == 0) { kept[++kept_len] = t } else if (topic_tip[t] > 0) {
          header("refs/heads/main", "Merge branch 'topic/" t "'")
          printf "from :%d\nmerge :%d\n", main_tip, topic_tip[t]
          touch(); made++; main_tip = mark; main_hist[++main_len] = mark
          printf "reset refs/heads/topic/%d\nfrom 0000000000000000000000000000000000000000\n\n", t
        }
        drop(k)
        continue
      }
      if (topic_count[t] > 3 && rnd(25) == 0) {
        header("refs/heads/topic/" t, "Merge branch 'main' into topic/" t)
        printf "from :%d\nmerge :%d\n", topic_tip[t], main_tip
      } else {
        header("refs/heads/topic/" t, "topic " t ": step " topic_count[t])
        printf "from :%d\n", (topic_tip[t] > 0 ? topic_tip[t] : topic_base[t])
        touch()
      }
      made++; topic_tip[t] = mark; topic_count[t]++
      continue
    }
    if (r < 66 && main_len > 2000) {
      # the maintenance line: a fix on it, merged forward into main every few fixes
      header("refs/heads/maint", "maint: fix " made)
      printf "from :%d\n", (maint_tip > 0 ? maint_tip : main_hist[main_len - 1500])
      touch(); made++; maint_tip = mark; maint_fixes++
      if (maint_fixes % 4 == 0) {
        header("refs/heads/main", "Merge branch 'maint'")
        printf "from :%d\nmerge :%d\n", main_tip, maint_tip
        made++; main_tip = mark; main_hist[++main_len] = mark
      }
      continue
    }
    header("refs/heads/main", "change " made)
    printf "from :%d\n", main_tip
    touch(); made++; main_tip = mark; main_hist[++main_len] = mark
    if (main_len % 40 == 0) tags[++tag_len] = mark
  }
  for (i = 1; i <= tag_len && i <= 1000; i++) printf "reset refs/tags/v%d\nfrom :%d\n\n", i, tags[i]
}
function drop(k,    i) {
  for (i = k; i < topics; i++) active[i] = active[i + 1]
  delete active[topics]; topics--
}

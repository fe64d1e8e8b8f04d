#!/bin/bash
#SBATCH --job-name=organisms-study
#SBATCH --cpus-per-task=16
#SBATCH --time=01:00:00
# One shard of a study per array task: task T studies seeds T*SIZE to T*SIZE+SIZE-1 into
# shards/FIRST. 65,536 seeds in 16 shards, then a merge once every shard has succeeded:
#   jid=$(sbatch --parsable --array=0-15 lab/slurm-study.sbatch)
#   sbatch --dependency=afterok:$jid --wrap "organisms-lab merge shards/* --out study"
# SIZE and FRAMES come from the environment (sbatch --export=ALL,SIZE=1024,FRAMES=20000 ...).
set -euo pipefail
size=${SIZE:-4096}
frames=${FRAMES:-5000}
first=$((SLURM_ARRAY_TASK_ID * size))
last=$((first + size - 1 < 65535 ? first + size - 1 : 65535))
mkdir -p shards
exec organisms-lab study --seeds "$first-$last" --frames "$frames" \
    --jobs "${SLURM_CPUS_PER_TASK:-1}" --out "shards/$first"

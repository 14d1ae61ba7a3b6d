// `set_wallpaper` through the bridge of the real program on a display with two
// monitors: the photos of a seeded guest become one rendered picture per
// monitor on the root window, and the job's stages are in wallpaper.log.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { makeDataFolder, removeDataFolder } from './harness.mjs'
import { xdotool } from './screens.mjs'
import {
  addMonitors,
  appliedWallpapers,
  colours,
  monitors,
  near,
  removeMonitors,
  rootPixel,
  runWallpaperJob,
  wallpaperLog,
} from './wallpaper-run.mjs'

describe('set_wallpaper on two monitors', () => {
  let appData
  let program
  let result
  before(async () => {
    addMonitors()
    appData = makeDataFolder()
    ;({ program, result } = await runWallpaperJob(appData))
  })
  after(async () => {
    await program?.stop()
    removeDataFolder(appData)
    removeMonitors()
  })

  it('replies with the new state and lists the unreadable photo once', () => {
    assert.ok(result.ok, result.error)
    assert.deepEqual(result.value.skippedImages, ['broken.png'])
    assert.equal(result.value.bootstrap.isGuest, true)
    assert.ok(['red', 'green', 'blue'].includes(result.value.bootstrap.lastWallpaperPhotoId))
  })

  it('shows each monitor its own rendered picture on the root window', () => {
    const applied = appliedWallpapers(appData)
    assert.deepEqual(Object.keys(applied).sort(), ['xrandr:wp-left', 'xrandr:wp-right'])
    assert.notEqual(applied['xrandr:wp-left'].photo, applied['xrandr:wp-right'].photo)
    // The program's windows would hide the root window.
    for (const window of xdotool('search', '--name', '^Tovanel').split('\n').filter(Boolean)) {
      xdotool('windowunmap', '--sync', window)
    }
    for (const monitor of monitors) {
      const { photo } = applied[`xrandr:${monitor.name}`]
      const centre = rootPixel(monitor.x + monitor.width / 2, monitor.y + monitor.height / 2)
      near(centre, colours[photo], `${monitor.name} showing ${photo}`)
    }
  })

  it('logs the stages of the job in order', () => {
    const stages = wallpaperLog(appData)
      .split('\n')
      .filter(Boolean)
      .map((line) => line.replace(/^\[[^\]]+\] /, '').split(' ')[0])
    const wanted = [
      'wallpaper_immediate=stop_periodic_start',
      'wallpaper_job=started',
      'wallpaper_immediate=job_started',
      'wallpaper_selection_db_all',
      'wallpaper_stage=resolve_start',
      'wallpaper_stage=resolve_completed',
      'wallpaper_stage=multi_monitor_plan_start',
      'wallpaper_stage=plan_rows_prepare',
      'wallpaper_stage=playlist_dump',
      'wallpaper_stage=cycle_selection',
      'wallpaper_stage=render_plan_summary',
      'wallpaper_stage=render_start',
      'wallpaper_stage=render_completed',
      'wallpaper_stage=rendered_images_saved',
      'wallpaper_stage=cycle_assignments_result',
      'wallpaper_stage=windows_apply_start',
      'wallpaper_stage=windows_apply_monitor_completed',
      'wallpaper_stage=windows_apply_completed',
      'wallpaper_stage=rotation_state_saved',
      'wallpaper_applied',
      'wallpaper_job=completed',
      'wallpaper_immediate=restart_periodic_completed',
    ]
    let at = 0
    for (const stage of stages) if (stage === wanted[at]) at += 1
    assert.equal(wanted[at], undefined, `missing ${wanted[at]} in order:\n${stages.join('\n')}`)
    assert.equal(stages.filter((stage) => stage === 'wallpaper_stage=render_completed').length, 6)
  })
})

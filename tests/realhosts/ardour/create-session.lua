-- Builds the test session in headless Ardour: a new 48 kHz session, one stereo track carrying
-- the clip, Glowstage inserted on it and set through Ardour's own controls; renders the track
-- in this process (with the plug-in running, bypassed and deactivated) and saves the session.
--
-- arguments: session folder, session name, clip (raw 32-bit float, left channel then right),
--            frames, lead-in (samples of silence before the clip), format (LV2 or VST3),
--            plug-in URI or name, settings "control=value,..." (the controls' names)
local dir, name, clip, frames, leadIn, format, plugin, settings = arg[1], arg[2], arg[3], tonumber (arg[4]), tonumber (arg[5]), arg[6], arg[7], arg[8] or ""

assert (create_session (dir, name, 48000), "cannot create the session")

local track = Session:new_audio_track (2, 2, nil, 1, "Glowstage", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false):front ()
-- Ardour connects the new track's outputs to the master bus in a thread of its own.
for i = 1, 100 do
	if track:output ():nth (0):connected () then break end
	sleep (0.05)
end
assert (track:output ():nth (0):connected (), "the track's outputs were never connected")

-- Renders (bounces) run in this thread. With the engine stopped nothing else runs the track
-- meanwhile (the feed, or the plug-in on silence as often as the machine's speed allows), so
-- what precedes each render is known.
AudioEngine:stop (false)

-- Headless Ardour imports no files: a Lua processor plays the clip from shared memory and the
-- track bounces what it plays into a region, sample for sample.
local feed = ARDOUR.LuaAPI.new_luaproc (Session, "Glowstage Test Feed")
assert (not feed:isnil (), "the feed processor is not installed")
track:add_processor_by_index (feed, 0, nil, true)
local shm = feed:to_insert ():plugin (0):to_luaproc ():shmem ()
do
	local f = assert (io.open (clip, "rb"))
	local bytes = f:read ("a")
	f:close ()
	assert (#bytes == 8 * frames, "the clip has the wrong size")
	local samples = {}
	for i = 1, 2 * frames do samples[i] = string.unpack ("<f", bytes, 4 * i - 3) end
	shm:to_float (2):set_table (samples, 2 * frames)
end
shm:atomic_set_int (1, frames)
shm:atomic_set_int (0, 0)
local clipRegion = track:bounce_range (0, frames, ARDOUR.InterThreadInfo (), feed, true, "clip")
assert (not clipRegion:isnil (), "the clip was not bounced")
-- Processors are removed only with the engine running.
assert (AudioEngine:start (false) == 0, "cannot restart the engine")
assert (track:remove_processor (feed, nil, true) == 0, "cannot remove the feed")
AudioEngine:stop (false)

-- The new region fades in and out over 64 samples unless told not to. Placed inside an
-- "insert region" operation, it also sets the session range that an export renders; that range
-- then starts at 0, so that the lead-in plays before the clip.
local ar = clipRegion:to_audioregion ()
ar:set_fade_in_active (false)
ar:set_fade_out_active (false)
Session:begin_reversible_command ("insert region")
track:playlist ():add_region (clipRegion, Temporal.timepos_t (leadIn), 1, false)
Session:commit_reversible_command (nil)
Session:locations ():session_range_location ():set_start (Temporal.timepos_t (0), false)
print ("range", Session:current_start_sample (), Session:current_end_sample ())

local proc
if format == "LV2" then
	proc = ARDOUR.LuaAPI.new_plugin (Session, plugin, ARDOUR.PluginType.LV2, "")
else
	proc = ARDOUR.LuaAPI.new_plugin (Session, plugin, ARDOUR.PluginType.VST3, "")
end
assert (not proc:isnil (), "Ardour cannot load " .. plugin)
assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "cannot insert the plug-in")
local insert = proc:to_insert ()

-- Every automatable control the plug-in offers, as Ardour describes it.
local controls = {}
for p in insert:to_automatable ():all_automatable_params ():iter () do
	local c = insert:to_automatable ():automation_control (p, false)
	if c:name () ~= "hidden" then
		print (string.format ("control %s|%.9g|%.9g|%.9g|%.9g", c:name (), c:lower (), c:upper (), c:normal (), c:get_value ()))
		controls[c:name ()] = c
	end
end

-- Each setting names a control as Ardour shows it (an LV2 port's name may hold spaces).
for id, value in string.gmatch (settings, "([^=,]+)=([^,]+)") do
	local c = assert (controls[id], "no control for " .. id)
	c:set_value (tonumber (value), PBD.GroupControlDisposition.NoGroup)
end

local function render (what)
	local r = track:bounce_range (0, leadIn + frames, ARDOUR.InterThreadInfo (), track:main_outs (), false, what)
	assert (not r:isnil (), "cannot render " .. what)
	print ("rendered", what)
end

render ("render-on")
insert:deactivate ()
render ("render-deactivated")
insert:activate ()
insert:enable (false)
render ("render-bypassed")
-- A VST3 hears that it is no longer bypassed only when it next runs, and would save its state
-- with the bypass still on: it runs once more before the save.
insert:enable (true)
render ("render-on-again")

Session:save_state ("", false, false, false, false, false)
print ("saved", name)
